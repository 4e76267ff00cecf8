// The layout check in two steps, for a caller that orders the cutting paths
// itself and uses them for more than the check.
#pragma once

#include <vector>

#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::nesting {

// The order the check cuts the parts in.
sheet::OrderConfig cutCheckOrder(const CutLayoutConfig& config);
// The sheet check that comes before any path is made.
void checkCutSheet(const sheet::Stock& stock);
// validateCutLayout on paths already ordered in cutCheckOrder (orderedPaths
// of the layout's parts), after checkCutSheet.
void validateCutLayout(const NestingLayout& layout, const CutLayoutConfig& config,
                       const std::vector<sheet::CutPath>& ordered);

}  // namespace sm::nesting
