#include <algorithm>
#include <cmath>

#include "preview_path_data.hpp"
#include "sheetmetal/number_text.hpp"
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
  return (e.type == "POLYLINE" || e.type == "LINE") && e.points.size() >= 2 &&
         std::all_of(e.bulges.begin(), e.bulges.end(), [](double b) { return b == 0; });
}

// Thinning keeps this share of the tolerance, the rounding of the points
// that stay the rest: together the drawing stays within the tolerance.
constexpr double THIN_SHARE = 0.8;

// Decimals of the coordinates: the largest power of ten step within a
// quarter of the tolerance moves a point by at most 0.18 of it. A tolerance
// of a millimetre writes "12.1", not "12.123457".
int decimalsWithin(double tolerance) {
  if (!(tolerance > 0)) return -1;
  return std::clamp(static_cast<int>(std::ceil(-std::log10(tolerance / 4))), 0, 8);
}

// A coordinate to `decimals` places without trailing zeros; every digit when
// decimals is negative (nothing is thinned).
std::string coordinate(double v, int decimals) {
  if (decimals < 0) return numberText(v);
  std::string t = toFixed(v, decimals);
  if (t.find('.') != std::string::npos) {
    t.erase(t.find_last_not_of('0') + 1);
    if (t.back() == '.') t.pop_back();
  }
  return t == "-0" ? "0" : t;
}

// One chain as a single subpath, closed by Z: the preview is a few hundred
// pixels wide, and a square of four separate segments at every digit was a
// hundred characters of markup to parse.
std::string chainPath(const std::vector<Point>& points, bool closed, int decimals) {
  std::string out;
  for (size_t i = 0; i < points.size(); ++i) {
    out += i ? 'L' : 'M';
    out += coordinate(points[i].x, decimals);
    out += ' ';
    out += coordinate(points[i].y, decimals);
  }
  if (closed) out += 'Z';
  return out;
}

// A closed chain is thinned as an open one that returns to its first point.
std::string thinnedChain(const SheetEntity& e, double tolerance) {
  std::vector<Point> chain = e.points;
  if (e.closed) chain.push_back(e.points.front());
  if (chain.size() > 2) chain = thinned(chain, tolerance * THIN_SHARE);
  if (e.closed) chain.pop_back();
  return chainPath(chain, e.closed, decimalsWithin(tolerance));
}

// Each entity's path data, a straight chain thinned and rounded; the others
// taken from `full` when given, else written here.
Json thinnedPathData(const nesting::EntityList& entities, const Json* full, double tolerance) {
  Json out = Json::array();
  for (size_t i = 0; i < entities->size(); ++i) {
    const SheetEntity& e = (*entities)[i];
    if (straight(e))
      out.push_back(thinnedChain(e, tolerance));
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
