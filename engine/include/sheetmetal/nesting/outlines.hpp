// Part outlines on the grid and the few operations every nesting check
// shares: placing, shifting, growing by the gap, and the overlap test.
#pragma once

#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

// Closed CUT contours of one part's own entities; the entities' box when none.
PackItem partOutline(const std::string& id, const std::vector<sheet::SheetEntity>& entities);

// Each point back to mm, mirrored, turned, translated and rounded to the grid.
geometry::GridPaths placePolys(const geometry::GridPaths& polys, const sheet::PartTransform& t);
// A box that holds the box of placePolys(polys, t) for polys within `own`:
// its corners placed, widened by the rounding. Cheap enough to skip parts
// far from a check before placing their polygons.
geometry::GridBox placedBoxAround(const geometry::GridBox& own, const sheet::PartTransform& t);
// Where polys turned and mirrored as t says reach before translation: every
// placed point is toGrid(turned + t.dx), which never reorders points, so
// the box of placePolys at any translation follows from these four numbers.
struct TurnedReach {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool empty = true;
};
TurnedReach turnedReach(const geometry::GridPaths& polys, const sheet::PartTransform& t);
// Equals geometry::gridBox(placePolys(polys, t)) for the reach of polys at t's turn.
geometry::GridBox placedBoxOf(const TurnedReach& reach, const sheet::PartTransform& t);
geometry::GridPaths shiftPolys(const geometry::GridPaths& polys, ClipperLib::cInt ox, ClipperLib::cInt oy);
geometry::GridBox shiftBox(const geometry::GridBox& b, ClipperLib::cInt ox, ClipperLib::cInt oy);
ClipperLib::cInt gridStep(double mm);  // round(mm × 1e4), halves upward

// Positive extent on both axes; touching boxes do not overlap.
bool boxesOverlap(const geometry::GridBox& a, const geometry::GridBox& b);
// Closed boxes share a point; touching boxes meet.
bool boxesMeet(const geometry::GridBox& a, const geometry::GridBox& b);
// Boxes overlap and the even-odd intersection holds a piece above one grid cell.
bool polysOverlap(const geometry::GridPaths& a, const geometry::GridBox& aBox, const geometry::GridPaths& b,
                  const geometry::GridBox& bBox);
// Absolute net area of the even-odd intersection, mm².
double overlapArea(const geometry::GridPaths& a, const geometry::GridPaths& b);

// Round offset by the gap, united under non-zero fill; the polygons themselves for gap <= 0.
geometry::GridPaths gapOutline(const geometry::GridPaths& polys, double gap);

// Sum of the pieces' absolute areas, mm².
double polysArea(const geometry::GridPaths& polys);

}  // namespace sm::nesting
