// Compensation of paths a caller has already ordered.
#pragma once

#include <vector>

#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/nesting/cut_check_order.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::machine {

// orderedPaths of the layout's parts in `order`: compensation takes them
// over (moves them) instead of ordering again when its own order is the same.
struct OrderedCuts {
  sheet::OrderConfig order;
  std::vector<sheet::CutPath>* paths = nullptr;
  // Their contour polygons, as far as the layout check has made them.
  nesting::ContourPolygons* contours = nullptr;
};

std::vector<sheet::CutPath> compensatedPaths(const nesting::NestingLayout& layout, const Json& config,
                                             const OrderedCuts& ordered);

}  // namespace sm::machine
