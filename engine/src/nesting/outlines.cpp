/*
 * Builds the grid-polygon outlines that nesting packs and tests them for contact. partOutline
 * turns a part's closed CUT contours into a PackItem, or uses the bounding rectangle of all its
 * entities when it has none. placePolys mirrors, then rotates about the origin, then shifts each
 * point. turnedReach does the same without the shift, so placedBoxOf can later add any shift to
 * get a placed box cheaply. The box tests and polysOverlap decide contact, and gapOutline grows an
 * outline by a spacing gap. Grid areas are divided by NEST_SCALE squared to return to sheet units.
 */
#include "sheetmetal/nesting/outlines.hpp"

#include <algorithm>
#include <cmath>

#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/part_paths.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::nesting {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;

// Each absolute value is summed, so holes add to the area instead of subtracting. Example: a 10×10
// outline with a 2×2 hole gives 104.
double polysArea(const GridPaths& polys) {
  double sum = 0;
  for (const auto& p : polys) sum += std::fabs(geometry::gridArea(p));
  return sum / (NEST_SCALE * NEST_SCALE);
}

PackItem partOutline(const std::string& id, const std::vector<sheet::SheetEntity>& entities) {
  PackItem item;
  item.part = id;
  for (const auto& path : partPaths(entities))
    if (path.closed && path.layer == "CUT") item.polys.push_back(contourPolygon(path.segments, NEST_TOL));
  if (item.polys.empty()) {
    const sheet::Bounds b = sheet::bounds(entities);
    item.polys.push_back(
        geometry::toGridPath({{b.minX, b.minY}, {b.maxX, b.minY}, {b.maxX, b.maxY}, {b.minX, b.maxY}}));
    // approx marks an outline taken from the bounds of all entities, whatever their layer.
    item.approx = true;
  }
  item.area = polysArea(item.polys);
  item.box = geometry::gridBox(item.polys);
  std::vector<sheet::SheetEntity> cut;
  for (const auto& e : entities)
    if (e.layer == "CUT") cut.push_back(e);
  for (const auto& e : cut)
    item.curved = item.curved || e.type == "ARC" || e.type == "CIRCLE" ||
                  std::any_of(e.bulges.begin(), e.bulges.end(), [](double b) { return b != 0; });
  // A box-derived outline never counts as curved, whatever arcs the part has.
  item.curved = item.curved && !item.approx;
  // overhang is the largest distance by which the exact CUT bounds reach past the grid box on any
  // side, and 0 when the box covers them. Example: box maxX 100.000 against exact maxX 100.003
  // gives 0.003.
  if (!cut.empty() && !item.approx) {
    const sheet::Bounds exact = sheet::bounds(cut);
    const GridBox& b = item.box;
    item.overhang = std::max({0.0, b.minX / NEST_SCALE - exact.minX, exact.maxX - b.maxX / NEST_SCALE,
                              b.minY / NEST_SCALE - exact.minY, exact.maxY - b.maxY / NEST_SCALE});
  }
  return item;
}

GridPaths placePolys(const GridPaths& polys, const sheet::PartTransform& t) {
  // Order matters: mirror first, then rotate, then shift. Changing it places mirrored, turned
  // parts elsewhere.
  const double a = sheet::rad(t.angle);
  const double c = std::cos(a), s = std::sin(a);
  GridPaths out;
  out.reserve(polys.size());
  for (const auto& poly : polys) {
    GridPath placed;
    placed.reserve(poly.size());
    for (const auto& p : poly) {
      double x = geometry::fromGrid(p.X), y = geometry::fromGrid(p.Y);
      if (t.mirrorX) x = -x;
      if (t.mirrorY) y = -y;
      const double rx = x * c - y * s, ry = x * s + y * c;
      placed.emplace_back(geometry::toGrid(rx + t.dx), geometry::toGrid(ry + t.dy));
    }
    out.push_back(std::move(placed));
  }
  return out;
}

// Uses the same mirror and rotation as placePolys but no shift and no rounding, so one reach
// serves every dx and dy.
TurnedReach turnedReach(const GridPaths& polys, const sheet::PartTransform& t) {
  const double a = sheet::rad(t.angle);
  const double c = std::cos(a), s = std::sin(a);
  TurnedReach r;
  for (const auto& poly : polys)
    for (const auto& p : poly) {
      double x = geometry::fromGrid(p.X), y = geometry::fromGrid(p.Y);
      if (t.mirrorX) x = -x;
      if (t.mirrorY) y = -y;
      const double rx = x * c - y * s, ry = x * s + y * c;
      // The first point seeds all four bounds; r.empty stays true only when there are no points.
      if (r.empty) {
        r = {rx, ry, rx, ry, false};
        continue;
      }
      r.minX = std::min(r.minX, rx);
      r.minY = std::min(r.minY, ry);
      r.maxX = std::max(r.maxX, rx);
      r.maxY = std::max(r.maxY, ry);
    }
  return r;
}

GridBox placedBoxOf(const TurnedReach& r, const sheet::PartTransform& t) {
  if (r.empty) return geometry::gridBox(GridPaths{});
  return {geometry::toGrid(r.minX + t.dx), geometry::toGrid(r.minY + t.dy), geometry::toGrid(r.maxX + t.dx),
          geometry::toGrid(r.maxY + t.dy)};
}

ClipperLib::cInt gridStep(double mm) { return geometry::toGrid(mm); }

// Only the box corners are turned, so for angles that are not multiples of 90° the result bounds
// the rotated box, which can be wider than the part's own placed reach.
GridBox placedBoxAround(const GridBox& own, const sheet::PartTransform& t) {
  const GridPaths corners = placePolys(
      {{{own.minX, own.minY}, {own.maxX, own.minY}, {own.maxX, own.maxY}, {own.minX, own.maxY}}}, t);
  GridBox b = geometry::gridBox(corners);
  // Each placed point is rounded on its own: a point inside may land a grid step past the corners.
  constexpr ClipperLib::cInt SLACK = 2;
  return {b.minX - SLACK, b.minY - SLACK, b.maxX + SLACK, b.maxY + SLACK};
}

// Works on a copy; ox and oy are in grid steps.
GridPaths shiftPolys(const GridPaths& polys, ClipperLib::cInt ox, ClipperLib::cInt oy) {
  GridPaths out = polys;
  for (auto& poly : out)
    for (auto& p : poly) {
      p.X += ox;
      p.Y += oy;
    }
  return out;
}

GridBox shiftBox(const GridBox& b, ClipperLib::cInt ox, ClipperLib::cInt oy) {
  return {b.minX + ox, b.minY + oy, b.maxX + ox, b.maxY + oy};
}

// Strict comparison: boxes that only touch do not overlap here (maxX 10 against minX 10), while
// boxesMeet counts them.
bool boxesOverlap(const GridBox& a, const GridBox& b) {
  return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

bool boxesMeet(const GridBox& a, const GridBox& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

bool polysOverlap(const GridPaths& a, const GridBox& aBox, const GridPaths& b, const GridBox& bBox) {
  if (!boxesOverlap(aBox, bBox)) return false;
  // The area threshold is converted to squared grid units to match gridArea.
  const double eps = NEST_AREA_EPS * NEST_SCALE * NEST_SCALE;
  // The shared area lies where the boxes overlap; edges far beyond only cost.
  const GridBox common{std::max(aBox.minX, bBox.minX), std::max(aBox.minY, bBox.minY),
                       std::min(aBox.maxX, bBox.maxX), std::min(aBox.maxY, bBox.maxY)};
  // Returns at the first piece above the threshold instead of summing all pieces.
  for (const auto& piece : geometry::intersection(
           geometry::trimmedOutside(a, common), geometry::trimmedOutside(b, common), geometry::Fill::EvenOdd))
    if (std::fabs(geometry::gridArea(piece)) > eps) return true;
  return false;
}

double overlapArea(const GridPaths& a, const GridPaths& b) {
  double sum = 0;
  for (const auto& piece : geometry::intersection(a, b, geometry::Fill::EvenOdd))
    sum += geometry::gridArea(piece);
  return std::fabs(sum) / (NEST_SCALE * NEST_SCALE);
}

GridPaths gapOutline(const GridPaths& polys, double gap) {
  // Written as !(gap > 0) so that NaN, zero and negative gaps all return the outline unchanged.
  if (!(gap > 0)) return polys;
  GridPaths grown;
  for (auto& p : geometry::offsetRound(polys, gap * NEST_SCALE, {2, NEST_TOL * NEST_SCALE}))
    if (p.size() >= 3) grown.push_back(std::move(p));
  if (grown.empty()) return polys;
  // Offsets of narrow slots and sharp corners overlap; even-odd would read them as empty.
  GridPaths united;
  for (auto& p : geometry::unite(grown, geometry::Fill::NonZero))
    if (p.size() >= 3) united.push_back(std::move(p));
  // If the union leaves nothing usable, the grown pieces are returned as they are.
  return united.empty() ? grown : united;
}

}  // namespace sm::nesting
