// Polygons on Clipper's integer grid. Millimetre points become whole multiples
// of 0.0001 mm here, and only here; nesting and kerf code work through this.
#pragma once

#include <polyclipping/clipper.hpp>
#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::geometry {

using Polygon = std::vector<sheet::Point>;  // millimetres, y up

inline constexpr double GRID_PER_MM = 10000;  // one grid step is 0.0001 mm

// Nearest grid value (halves upward). Refuses a non-finite coordinate or one
// whose grid value a double no longer holds exactly (beyond about 9e11 mm).
ClipperLib::cInt toGrid(double mm);
double fromGrid(ClipperLib::cInt grid);

ClipperLib::Path toGridPath(const Polygon& polygon);
Polygon fromGridPath(const ClipperLib::Path& path);

// Signed area in mm² on the grid: positive when counter-clockwise (y up).
double polygonArea(const Polygon& polygon);
// True when counter-clockwise (y up), as Clipper decides it on the grid.
bool counterClockwise(const Polygon& polygon);

// Grid-level operations. Everything below takes and answers grid paths; the
// callers convert once and keep working on the grid.
using GridPoint = ClipperLib::IntPoint;
using GridPath = ClipperLib::Path;
using GridPaths = ClipperLib::Paths;

enum class Fill { EvenOdd, NonZero };

struct GridBox {
  ClipperLib::cInt minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Box of every point; all zeros for no points.
GridBox gridBox(const GridPaths& paths);
GridBox gridBox(const GridPath& path);

// Signed area in grid units² (positive counter-clockwise), exact for grid paths.
double gridArea(const GridPath& path);

// The paths with each vertex dropped that lies, with both its neighbours in
// the shortened path, beyond one same side of `box`: what changes lies wholly
// beyond that side, so every point of the box keeps its winding number, and
// any region worked out inside the box is the same with fewer edges.
GridPaths trimmedOutside(const GridPaths& paths, const GridBox& box);
// The same for one path, appended to `out` unless it encloses nothing.
void appendTrimmed(const GridPath& path, const GridBox& box, GridPaths& out);

GridPaths intersection(const GridPaths& subject, const GridPaths& clip, Fill fill);
GridPaths unite(const GridPaths& subject, Fill fill);
GridPaths difference(const GridPaths& subject, const GridPaths& clip, Fill fill);

// Open polylines clipped by closed polygons: the pieces inside.
GridPaths clipOpenPaths(const GridPaths& open, const GridPaths& closed, Fill fill);

struct OffsetOptions {
  double miterLimit = 2;
  double arcTolerance = 0.25;  // grid units
};
// Closed polygons grown (delta > 0) or shrunk (delta < 0) by delta grid
// units with round joins.
GridPaths offsetRound(const GridPaths& paths, double delta, OffsetOptions options = {});

// Removes vertices closer than distance (grid units) to a neighbour or to the
// line through their neighbours; fewer than three points come back empty.
GridPath cleanPolygon(const GridPath& path, double distance = 1.415);

// The filled sum {a + b} of two simple polygons (holes are not looked at):
// swept boundaries united with each polygon placed at a vertex of the other.
GridPaths minkowskiSum(const GridPath& a, const GridPath& b);
GridPath negated(const GridPath& path);

// Exact sign of (a - o) x (b - o): 1 turning left, -1 right, 0 collinear.
int turn(const GridPoint& o, const GridPoint& a, const GridPoint& b);
// Whether two products of values of this size, and their sum or difference,
// fit 64 bits: where they do, exact tests need not multiply in 128 bits
// (which WebAssembly does through a library call).
inline bool multipliesIn64(ClipperLib::cInt v) {
  constexpr ClipperLib::cInt HALF = ClipperLib::cInt{1} << 31;
  return v > -HALF && v < HALF;
}
// Segments ab and cd share a point, for segments whose boxes overlap.
bool segmentsMeet(const GridPoint& a, const GridPoint& b, const GridPoint& c, const GridPoint& d);

// Convex hull, counter-clockwise, collinear points dropped.
GridPath convexHull(const GridPaths& paths);
// Points ordered by x, then y.
inline bool leftThenLower(const GridPoint& p, const GridPoint& q) { return p.X < q.X || (p.X == q.X && p.Y < q.Y); }
// Every point of `paths` once, ordered by `leftThenLower`.
GridPath orderedPoints(const GridPaths& paths);
// The convex hull of points as `orderedPoints` answers them: what convexHull
// answers for them, without sorting again.
GridPath hullOfSorted(const GridPath& points);

// Every turn to the same side (collinear runs allowed).
bool convex(const GridPath& p);

}  // namespace sm::geometry
