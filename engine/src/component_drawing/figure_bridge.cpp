/*
 * Connects catalogue runs to sheet geometry for figure drawing. Both geometry builders go through
 * fromOutput with the same kernel flattening: directFigureGeometry with manual selection, so only
 * cutGeo or a profile, and autoSourceGeometry with automatic selection and the page's nestCutOnly.
 * renderFigure and figGeo obtain the run through memoRun, so drawFigure fetches the same cached
 * run again.
 */
#include "sheetmetal/component_drawing/figure_bridge.hpp"

#include "sheetmetal/kernel/profile.hpp"

namespace sm::drawing {
namespace {

using sm::sheet::SheetGeometry;

const sm::sheet::Flatten FLATTEN = [](const sm::kernel::ProfileSpec& p) {
  return sm::kernel::profileFlatGeometry(p);
};

sm::sheet::Figure figureOf(const FigureCapture& cap) {
  sm::sheet::Figure f{cap.geo, {}};
  for (const auto& a : cap.annotations)
    f.annotations.push_back({a.x, a.y, a.height, a.text, a.anchor, a.angle});
  return f;
}

}  // namespace

std::optional<SheetGeometry> directFigureGeometry(const sm::catalogue::ComponentOutput& out, double scale) {
  return sm::sheet::fromOutput(&out, scale, FLATTEN, {});
}

std::optional<SheetGeometry> autoSourceGeometry(const sm::catalogue::PageSpec& page,
                                                const sm::catalogue::ComponentOutput& out, double scale) {
  return sm::sheet::fromOutput(&out, scale, FLATTEN, {true, page.nestCutOnly});
}

FigureAnswer renderFigure(const FigureRequest& req) {
  // Rolled views, capture requests and requests without a page are drawn without direct geometry.
  if (req.tau > FLAT_TAU || req.capture || !req.page) return drawFigure(req);
  std::optional<SheetGeometry> direct;
  try {
    direct = directFigureGeometry(*memoRun(*req.page, req.rq), req.rq.mmScale());
  } catch (const std::exception&) {
    // A geometry that cannot be built leaves the figure as drawn.
  }
  if (!direct) return drawFigure(req);
  // The overlay object stays alive through the following drawFigure call.
  ScreenCutScope overlay(ScreenCut{direct->entities, req.rq.mmScale()});
  return drawFigure(req);
}

std::optional<FigureGeometry> figGeo(const sm::catalogue::PageSpec* page, const sm::catalogue::Request& rq,
                                     long gid) {
  if (!page) return std::nullopt;
  try {
    const auto out = memoRun(*page, rq);
    if (out->err || out->fig.empty()) return std::nullopt;
    const auto direct = directFigureGeometry(*out, rq.mmScale());
    // Figure 1 drawn flat with capture on, so its drawn records can be composed with the direct
    // geometry.
    FigureRequest req{.page = page, .rq = rq, .which = 1, .tau = 0, .gid = gid, .capture = true};
    FigureAnswer drawn = drawFigure(req);
    if (!drawn.capture) return std::nullopt;
    auto geometry =
        sm::sheet::composeFigure(figureOf(*drawn.capture), rq.mmScale(), direct ? &*direct : nullptr, HUGE_V);
    if (!geometry) return std::nullopt;
    return FigureGeometry{std::move(*drawn.capture), std::move(*geometry)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace sm::drawing
