// The cutting paths of one part alone, in its own coordinates: the outline
// work only needs to know which CUT paths close.
#pragma once

#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting {

struct PartPath {
  std::string layer;
  std::vector<sheet::PathSegment> segments;
  bool closed = false;
};

std::vector<PartPath> partPaths(const std::vector<sheet::SheetEntity>& entities);

}  // namespace sm::nesting
