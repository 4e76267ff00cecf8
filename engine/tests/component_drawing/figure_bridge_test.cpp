/*
 * Checks the figure bridge on page v6. The data-core-cut overlay appears in rendered markup only
 * for small tau and leaves no screenCut state behind. figGeo's CUT-layer entities match the direct
 * geometry of the memoized run, entity for entity and in point count, in both units.
 */
#include "sheetmetal/component_drawing/figure_bridge.hpp"

#include <gtest/gtest.h>

namespace sm::drawing {
namespace {

FigureRequest plate(double tau, int unit = sm::catalogue::UNIT_CM) {
  FigureRequest r;
  r.page = sm::catalogue::findPage("v6");
  r.rq.unit = unit;
  r.tau = tau;
  return r;
}

TEST(FigureBridge, OverlayOnlyOnFlatFigures) {
  // A tau of 0.001 draws the overlay and 0.0011 does not, so the cut-off lies between them.
  EXPECT_NE(renderFigure(plate(0.001)).svg.find("data-core-cut"), std::string::npos);
  EXPECT_EQ(renderFigure(plate(0.0011)).svg.find("data-core-cut"), std::string::npos);
  // The overlay does not outlive the call.
  EXPECT_FALSE(screenCut().has_value());
  EXPECT_EQ(drawFigure(plate(0)).svg.find("data-core-cut"), std::string::npos);
}

TEST(FigureBridge, CaptureTakesTheKernelOutline) {
  for (int unit : {sm::catalogue::UNIT_CM, sm::catalogue::UNIT_MM}) {
    const auto req = plate(0, unit);
    const auto g = figGeo(req.page, req.rq);
    ASSERT_TRUE(g);
    // The direct geometry is built from the memoized run at the request's mm scale, so both sides
    // are in the same units.
    const auto direct = directFigureGeometry(*memoRun(*req.page, req.rq), req.rq.mmScale());
    ASSERT_TRUE(direct);
    std::vector<sm::sheet::SheetEntity> cut;
    for (const auto& e : g->geometry.entities)
      if (e.layer == "CUT") cut.push_back(e);
    ASSERT_EQ(cut.size(), direct->entities.size());
    for (size_t i = 0; i < cut.size(); ++i)
      EXPECT_EQ(cut[i].points.size(), direct->entities[i].points.size());
  }
  // A null page gives no geometry rather than failing.
  EXPECT_FALSE(figGeo(nullptr, {}));
}

}  // namespace
}  // namespace sm::drawing
