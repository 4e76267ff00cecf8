#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "sheetmetal/nesting/squeeze.hpp"

namespace sm::nesting {

using geometry::GridBox;
using geometry::GridPaths;
using geometry::GridPoint;

namespace {

// What the edge a→b adds to the winding number about p; nothing where p
// lies on it.
std::optional<int> windingStep(const GridPoint& a, const GridPoint& b, const GridPoint& p) {
  // Only edges that span p's height or hold it can count.
  if ((a.Y > p.Y && b.Y > p.Y) || (a.Y < p.Y && b.Y < p.Y)) return 0;
  const int64_t cross = (b.X - a.X) * (p.Y - a.Y) - (p.X - a.X) * (b.Y - a.Y);
  if (cross == 0 && std::min(a.X, b.X) <= p.X && p.X <= std::max(a.X, b.X)) return std::nullopt;
  if (a.Y <= p.Y) return b.Y > p.Y && cross > 0 ? 1 : 0;
  return b.Y <= p.Y && cross < 0 ? -1 : 0;
}

// The winding number of the outlines about p, or nothing where p lies on an edge.
std::optional<int> windingAbout(const GridPaths& polys, const GridPoint& p) {
  int winding = 0;
  for (const auto& path : polys) {
    const size_t n = path.size();
    for (size_t k = 0; k < n; ++k) {
      const std::optional<int> step = windingStep(path[k], path[(k + 1) % n], p);
      if (!step) return std::nullopt;
      winding += *step;
    }
  }
  return winding;
}

// The same over edges that know their ends.
template <typename Edge>
std::optional<int> windingAbout(const std::vector<Edge>& edges, const GridPoint& p) {
  int winding = 0;
  for (const Edge& e : edges) {
    const std::optional<int> step = windingStep(e.a, e.b, p);
    if (!step) return std::nullopt;
    winding += *step;
  }
  return winding;
}

// The squared distance from p to the edge a→b.
double distance2(const GridPoint& a, const GridPoint& b, const GridPoint& p) {
  const double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
  const double px = static_cast<double>(p.X - a.X), py = static_cast<double>(p.Y - a.Y);
  const double length2 = dx * dx + dy * dy;
  const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
  const double ex = px - t * dx, ey = py - t * dy;
  return ex * ex + ey * ey;
}

}  // namespace

// Points outside are by far the most asked, so the distances are worked out
// only for a point found inside.
double penetrationDepth(const GridPaths& polys, const GridPoint& p) {
  const std::optional<int> winding = windingAbout(polys, p);
  if (!winding || *winding == 0) return 0;
  double nearest = std::numeric_limits<double>::infinity();
  for (const auto& path : polys) {
    const size_t n = path.size();
    for (size_t k = 0; k < n; ++k) nearest = std::min(nearest, distance2(path[k], path[(k + 1) % n], p));
  }
  return std::sqrt(nearest);
}

namespace {
// Cells over a no-fit polygon's box, per edge of it: finer cells hold fewer
// edges that can be nearest, but each costs a reading of every edge to file.
constexpr size_t CELLS_PER_EDGE = 4;
constexpr size_t MOST_CELLS = 1024;
// Readings an edge gets when a cell is filed (its distances to the four
// corners, and its ends to the box), weighed as edges read at a point.
constexpr size_t FILING_READS = 6;

// As distance2 on the edge's own figures: where p lies off either end the
// clamp is known from the comparison, so the division is left out (the
// quotient would have been clamped to the same 0 or 1).
template <typename Edge>
double edgeDistance2(const Edge& e, const GridPoint& p) {
  const double px = static_cast<double>(p.X - e.a.X), py = static_cast<double>(p.Y - e.a.Y);
  const double along = px * e.dx + py * e.dy;
  double t = 0;
  if (e.length2 > 0 && along > 0) t = along >= e.length2 ? 1.0 : along / e.length2;
  const double ex = px - t * e.dx, ey = py - t * e.dy;
  return ex * ex + ey * ey;
}

// The squared distance from p to the box, 0 inside it.
double boxDistance2(const GridBox& b, const GridPoint& p) {
  const auto gx = static_cast<double>(std::max<ClipperLib::cInt>({b.minX - p.X, 0, p.X - b.maxX}));
  const auto gy = static_cast<double>(std::max<ClipperLib::cInt>({b.minY - p.Y, 0, p.Y - b.maxY}));
  return gx * gx + gy * gy;
}

// Whether the edge a→b has a point in the box, edges and corners included.
bool meets(const GridPoint& a, const GridPoint& b, const GridBox& box) {
  if (std::max(a.X, b.X) < box.minX || std::min(a.X, b.X) > box.maxX || std::max(a.Y, b.Y) < box.minY ||
      std::min(a.Y, b.Y) > box.maxY)
    return false;
  // Its line parts the box's corners unless they all lie on one side.
  int above = 0, below = 0;
  for (const GridPoint c : {GridPoint{box.minX, box.minY}, GridPoint{box.maxX, box.minY},
                            GridPoint{box.minX, box.maxY}, GridPoint{box.maxX, box.maxY}}) {
    const int64_t cross = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
    above += cross > 0;
    below += cross < 0;
  }
  return above < 4 && below < 4;
}

// Whether the edge a→b may count in the winding number about a point of
// the box: it spans a height of the box and reaches its left side (an edge
// wholly left of a point is not crossed by the ray to its right).
bool mayCross(const GridPoint& a, const GridPoint& b, const GridBox& box) {
  return std::min(a.Y, b.Y) <= box.maxY && std::max(a.Y, b.Y) >= box.minY && std::max(a.X, b.X) >= box.minX;
}

}  // namespace

DepthIndex::DepthIndex(const GridPaths& polys) {
  for (const auto& path : polys) {
    const size_t n = path.size();
    for (size_t k = 0; k < n; ++k) {
      const GridPoint& a = path[k];
      const GridPoint& b = path[(k + 1) % n];
      const double dx = static_cast<double>(b.X - a.X), dy = static_cast<double>(b.Y - a.Y);
      edges_.push_back({a, b, dx, dy, dx * dx + dy * dy});
    }
  }
  if (edges_.empty()) return;
  box_ = {std::numeric_limits<ClipperLib::cInt>::max(), std::numeric_limits<ClipperLib::cInt>::max(),
          std::numeric_limits<ClipperLib::cInt>::min(), std::numeric_limits<ClipperLib::cInt>::min()};
  for (const Edge& e : edges_)
    for (const GridPoint& v : {e.a, e.b}) {
      box_.minX = std::min(box_.minX, v.X);
      box_.minY = std::min(box_.minY, v.Y);
      box_.maxX = std::max(box_.maxX, v.X);
      box_.maxY = std::max(box_.maxY, v.Y);
    }
  // Square cells, about as many as the edges allow.
  const ClipperLib::cInt width = box_.maxX - box_.minX, height = box_.maxY - box_.minY;
  const double cells = static_cast<double>(std::min(MOST_CELLS, CELLS_PER_EDGE * edges_.size()));
  const double side = std::sqrt(static_cast<double>(width + 1) * static_cast<double>(height + 1) / cells);
  while (cellShift_ < 62 && static_cast<double>(ClipperLib::cInt{1} << cellShift_) < side) ++cellShift_;
  columns_ = static_cast<size_t>(width >> cellShift_) + 1;
  rows_ = static_cast<size_t>(height >> cellShift_) + 1;
  cells_.resize(columns_ * rows_);
  least_.resize(edges_.size());
}

GridBox DepthIndex::cellBox(size_t column, size_t row) const {
  const ClipperLib::cInt x = box_.minX + (static_cast<ClipperLib::cInt>(column) << cellShift_);
  const ClipperLib::cInt y = box_.minY + (static_cast<ClipperLib::cInt>(row) << cellShift_);
  const ClipperLib::cInt side = ClipperLib::cInt{1} << cellShift_;
  return {x, y, std::min(box_.maxX, x + side - 1), std::min(box_.maxY, y + side - 1)};
}

// A point of the cell lies no farther from its nearest edge than the least,
// over the edges, of the farthest corner (a distance to an edge is convex,
// so greatest at a corner); edges whose least distance to the cell exceeds
// that are never nearest there. A margin keeps rounding from dropping an
// edge the full reading would take.
void DepthIndex::file(Cell& cell, const GridBox& box, size_t& edgesRead) {
  const GridPoint corners[] = {
      {box.minX, box.minY}, {box.maxX, box.minY}, {box.minX, box.maxY}, {box.maxX, box.maxY}};
  double reach = std::numeric_limits<double>::infinity();
  bool crossed = false;
  for (size_t id = 0; id < edges_.size(); ++id) {
    const Edge& e = edges_[id];
    double nearCorner = std::numeric_limits<double>::infinity(), farCorner = 0;
    for (const GridPoint& c : corners) {
      const double d = edgeDistance2(e, c);
      nearCorner = std::min(nearCorner, d);
      farCorner = std::max(farCorner, d);
    }
    reach = std::min(reach, farCorner);
    if (meets(e.a, e.b, box)) {
      least_[id] = 0;
      crossed = true;
    } else {
      least_[id] = std::min({nearCorner, boxDistance2(box, e.a), boxDistance2(box, e.b)});
    }
  }
  edgesRead += FILING_READS * edges_.size();
  const double limit = reach * (1 + 1e-9) + 4;
  cell.first = static_cast<uint32_t>(ids_.size());
  for (size_t id = 0; id < edges_.size(); ++id)
    if (least_[id] <= limit) ids_.push_back(static_cast<uint32_t>(id));
  cell.nearCount = static_cast<uint32_t>(ids_.size() - cell.first);
  cell.state = crossed ? Cell::Crossed : Cell::Clear;
  if (crossed) {
    for (size_t id = 0; id < edges_.size(); ++id)
      if (mayCross(edges_[id].a, edges_[id].b, box)) ids_.push_back(static_cast<uint32_t>(id));
    cell.crossCount = static_cast<uint32_t>(ids_.size() - cell.first - cell.nearCount);
    return;
  }
  // No edge meets the cell: every point of it winds alike, its corner too.
  cell.winding = *windingAbout(edges_, corners[0]);
}

double DepthIndex::depth(const GridPoint& p, size_t& edgesRead) {
  if (p.X < box_.minX || p.X > box_.maxX || p.Y < box_.minY || p.Y > box_.maxY) return 0;
  const auto column = static_cast<size_t>((p.X - box_.minX) >> cellShift_);
  const auto row = static_cast<size_t>((p.Y - box_.minY) >> cellShift_);
  Cell& cell = cells_[row * columns_ + column];
  if (cell.state == Cell::Unfiled) file(cell, cellBox(column, row), edgesRead);
  const uint32_t* ids = ids_.data() + cell.first;
  if (cell.state == Cell::Clear) {
    if (cell.winding == 0) return 0;
  } else {
    int winding = 0;
    const uint32_t* crossing = ids + cell.nearCount;
    for (uint32_t k = 0; k < cell.crossCount; ++k) {
      const Edge& e = edges_[crossing[k]];
      const std::optional<int> step = windingStep(e.a, e.b, p);
      if (!step) {
        edgesRead += k + 1u;
        return 0;
      }
      winding += *step;
    }
    edgesRead += cell.crossCount;
    if (winding == 0) return 0;
  }
  double nearest = std::numeric_limits<double>::infinity();
  for (uint32_t k = 0; k < cell.nearCount; ++k) nearest = std::min(nearest, edgeDistance2(edges_[ids[k]], p));
  edgesRead += cell.nearCount;
  return std::sqrt(nearest);
}

}  // namespace sm::nesting
