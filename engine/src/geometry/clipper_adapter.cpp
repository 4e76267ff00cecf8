#include "sheetmetal/geometry/clipper_adapter.hpp"

#include <cmath>

#include "sheetmetal/number_text.hpp"

namespace sm::geometry {
namespace {

// Largest grid value a double holds exactly; far inside Clipper's own range.
constexpr double GRID_LIMIT = 9007199254740992.0;  // 2^53

}  // namespace

ClipperLib::cInt toGrid(double mm) {
  const double grid = jsRound(mm * GRID_PER_MM);
  if (!std::isfinite(grid) || std::fabs(grid) > GRID_LIMIT)
    throw sheet::GeometryError(sheet::COORD_RANGE_ERROR);
  return static_cast<ClipperLib::cInt>(grid);
}

double fromGrid(ClipperLib::cInt grid) { return static_cast<double>(grid) / GRID_PER_MM; }

ClipperLib::Path toGridPath(const Polygon& polygon) {
  ClipperLib::Path path;
  path.reserve(polygon.size());
  for (const auto& p : polygon) path.emplace_back(toGrid(p.x), toGrid(p.y));
  return path;
}

Polygon fromGridPath(const ClipperLib::Path& path) {
  Polygon polygon;
  polygon.reserve(path.size());
  for (const auto& p : path) polygon.push_back({fromGrid(p.X), fromGrid(p.Y)});
  return polygon;
}

double polygonArea(const Polygon& polygon) {
  return ClipperLib::Area(toGridPath(polygon)) / (GRID_PER_MM * GRID_PER_MM);
}

bool counterClockwise(const Polygon& polygon) { return ClipperLib::Orientation(toGridPath(polygon)); }

}  // namespace sm::geometry
