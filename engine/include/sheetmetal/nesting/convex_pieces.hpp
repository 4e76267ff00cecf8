// A simple polygon cut into convex pieces along its own diagonals, so that
// sums of shapes become sums of convex pairs (cheap and exact on the grid).
#pragma once

#include <optional>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// Counter-clockwise convex pieces whose union is the polygon; nothing when the
// polygon cannot be cut (degenerate or self-touching): callers fall back.
std::optional<geometry::GridPaths> convexPieces(const geometry::GridPath& polygon);

}  // namespace sm::nesting
