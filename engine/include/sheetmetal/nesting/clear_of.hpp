// A cheap, exact answer to "do these outlines keep apart?" for the placer:
// when their boundaries never meet and neither encloses a ring of the other,
// their even-odd intersection is empty and no polygon clipping is needed.
#pragma once

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// True only when the even-odd regions share no point; false means "unknown,
// ask the exact overlap test" (touching, crossing or nested outlines).
bool clearOf(const geometry::GridPaths& a, const geometry::GridBox& aBox, const geometry::GridPaths& b,
             const geometry::GridBox& bBox);

}  // namespace sm::nesting
