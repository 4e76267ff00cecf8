// Cheap, exact answers for the placer, before any polygon clipping: outlines
// whose boundaries never meet and that enclose no ring of each other keep
// apart; boundaries that cross strictly share an open wedge of area.
#pragma once

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

enum class Contact {
  Apart,     // the even-odd regions share no point
  Crossing,  // two boundary edges cross at a point inside both: the insides overlap
  Unknown,   // touching or nested: ask the exact overlap test
};

// Of outlines whose own edges do not cross one another.
Contact contactOf(const geometry::GridPaths& a, const geometry::GridBox& aBox, const geometry::GridPaths& b,
                  const geometry::GridBox& bBox);

// True only when the even-odd regions share no point.
bool clearOf(const geometry::GridPaths& a, const geometry::GridBox& aBox, const geometry::GridPaths& b,
             const geometry::GridBox& bBox);

}  // namespace sm::nesting
