// An upright box inside an outline, of a size from a fixed ladder. Where such
// a box finds no room among placed parts, no outline holding it does either,
// and outlines of many shapes share a box size.
#pragma once

#include <optional>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

struct InnerBox {
  geometry::GridPoint corner;  // its lower-left corner, from the outline's box corner
  ClipperLib::cInt width = 0, height = 0;
  int shape = -1;  // set by the caller that names shapes

  geometry::GridPaths outline() const;  // at the origin
};

// A large box of ladder size that lies inside the outline's largest polygon
// and inside `within`, with grid units to spare, or none for outlines too
// small or thin.
std::optional<InnerBox> innerBoxOf(const geometry::GridPaths& outline, const geometry::GridBox& within);

// Whether the box lies strictly inside the simple polygon: no edge meets it
// and its centre is inside.
bool boxInside(const geometry::GridBox& box, const geometry::GridPath& polygon);

}  // namespace sm::nesting
