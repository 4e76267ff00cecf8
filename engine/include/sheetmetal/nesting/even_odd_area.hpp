// The even-odd area of a part's contours without clipping, where the
// contours neither cross nor touch: each then adds or takes away its own
// area by how deep it lies among the others.
#pragma once

#include <optional>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// Grid units², the same as summing the even-odd union's pieces; none where
// contours meet (self-crossing, crossing, touching), so the caller clips.
std::optional<double> nestedContoursArea(const geometry::GridPaths& contours);

}  // namespace sm::nesting
