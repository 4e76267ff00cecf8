#include <algorithm>
#include <cmath>

#include "preview_path_data.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::api {
namespace {

using sheet::Point;
using sheet::SheetEntity;

// Below this, the full path data is drawn as it is.
constexpr size_t PREVIEW_THIN_FROM = 200000;
constexpr double PREVIEW_SIDE_STEPS = 4000;

double distanceToChord(const Point& p, const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0) return std::hypot(p.x - a.x, p.y - a.y);
  return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / length;
}

// The points a straight chain keeps within `tolerance` (Douglas–Peucker,
// with its own stack so a long chain never recurses deep).
std::vector<Point> thinned(const std::vector<Point>& points, double tolerance) {
  const size_t n = points.size();
  std::vector<bool> keep(n, false);
  keep.front() = keep.back() = true;
  std::vector<std::pair<size_t, size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [from, to] = spans.back();
    spans.pop_back();
    size_t worst = 0;
    double far = tolerance;
    for (size_t i = from + 1; i < to; ++i) {
      const double d = distanceToChord(points[i], points[from], points[to]);
      if (d > far) far = d, worst = i;
    }
    if (worst == 0) continue;
    keep[worst] = true;
    spans.push_back({from, worst});
    spans.push_back({worst, to});
  }
  std::vector<Point> out;
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(points[i]);
  return out;
}

bool straight(const SheetEntity& e) {
  return e.type == "POLYLINE" &&
         std::all_of(e.bulges.begin(), e.bulges.end(), [](double b) { return b == 0; });
}

// A closed chain is thinned as an open one that returns to its first point.
SheetEntity thinnedPolyline(const SheetEntity& e, double tolerance) {
  std::vector<Point> chain = e.points;
  if (e.closed) chain.push_back(e.points.front());
  SheetEntity out = e;
  out.points = thinned(chain, tolerance);
  if (e.closed) out.points.pop_back();
  out.bulges.assign(e.bulges.empty() ? 0 : out.points.size(), 0);
  return out;
}

// Each entity's path data, a straight chain thinned; the others taken from
// `full` when given, else written here.
Json thinnedPathData(const nesting::EntityList& entities, const Json* full, double tolerance) {
  Json out = Json::array();
  for (size_t i = 0; i < entities->size(); ++i) {
    const SheetEntity& e = (*entities)[i];
    const bool thin = straight(e) && e.points.size() > (e.closed ? 3u : 2u);
    if (thin)
      out.push_back(sheet::svgPathData(thinnedPolyline(e, tolerance)));
    else
      out.push_back(full ? (*full)[i] : Json(sheet::svgPathData(e)));
  }
  return out;
}

}  // namespace

Json previewPathData(const nesting::EntityList& entities, const Json& full, double tolerance) {
  size_t size = 0;
  for (const Json& d : full) size += d.is_string() ? d.get_ref<const std::string&>().size() : 0;
  if (size < PREVIEW_THIN_FROM || !(tolerance > 0)) return Json();
  return thinnedPathData(entities, &full, tolerance);
}

Json previewPathDataAlone(const nesting::EntityList& entities, double tolerance) {
  return thinnedPathData(entities, nullptr, tolerance > 0 ? tolerance : 0);
}

double previewTolerance(const nesting::NestingLayout& layout, const nesting::NestingPart& part) {
  double side = std::max(layout.stock.width, layout.stock.height);
  for (const SheetEntity& e : *part.entities)
    for (const Point& p : e.points) side = std::max({side, std::fabs(p.x), std::fabs(p.y)});
  return std::isfinite(side) ? side / PREVIEW_SIDE_STEPS : 0;
}

}  // namespace sm::api
