// Tolerances on Clipper's integer grid (GRID_PER_MM steps to the millimetre).
// Grid coordinates are whole numbers held in doubles; a bound computed from
// millimetres is not, and is widened by this much so that rounding never
// turns a part on the edge into a part past it.
#pragma once

namespace sm::geometry {

// A bound in grid units is widened by this much, far below one step.
inline constexpr double BOUND_SLACK_GRID = 0.001;

}  // namespace sm::geometry
