// Exact integer tests on grid polygons, cheap enough to run before a clip:
// whether two sets of closed contours touch anywhere, and on which side of
// a set (even-odd) a point lies.
#pragma once

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::geometry {

// Some edge of `a` meets some edge of `b` (crossing, touching or along).
bool boundariesMeet(const GridPaths& a, const GridPaths& b);

// The point is inside the even-odd region of `polys`; a point on an edge
// may answer either way, so ask only for points off the boundary.
bool insideEvenOdd(const GridPoint& p, const GridPaths& polys);

// With boundaries that never meet, the even-odd regions share no area when
// no contour of either lies inside the other's region.
bool regionsApart(const GridPaths& a, const GridBox& aBox, const GridPaths& b, const GridBox& bBox);

}  // namespace sm::geometry
