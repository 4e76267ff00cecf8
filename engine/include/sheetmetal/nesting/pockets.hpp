// Holes of placed parts as room for other parts: rings and flanges leave
// their middles free, and smaller parts fit there without lengthening the
// strip. Only convex holes with nothing inside are offered; every place found
// here is a candidate that the exact tests still confirm.
#pragma once

#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// Indices of the contours of `polys` (one part, even-odd) that are convex
// holes holding no other contour of the part.
std::vector<size_t> emptyConvexHoles(const geometry::GridPaths& polys);

// Translations that keep the counter-clockwise convex `hull` inside the
// convex `hole` (boundary included), as one convex polygon (a point or a
// segment where it just fits); empty when it does not fit. The hole may be
// read by some of its corners only, so a fit is always inside the hole.
geometry::GridPath insideFit(const geometry::GridPath& hole, const geometry::GridPath& hull);

// How many of the hole's corners insideFit reads.
size_t holeCornersRead(const geometry::GridPath& hole);

}  // namespace sm::nesting
