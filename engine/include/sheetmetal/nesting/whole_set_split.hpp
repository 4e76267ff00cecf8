// Whole-set strips wider than the sheet, cut at page boundaries before
// nesting. The layout keeps its parts when no set needs cutting.
#pragma once

#include <optional>
#include <vector>

#include "sheetmetal/nesting/auto_nest.hpp"

namespace sm::nesting {

struct SplitOutcome {
  bool shelfLaidOut = false;  // the segments were laid out in shelf rows
  int setsSplit = 0, setRanges = 0;
  std::vector<OversizePage> oversize;
  bool touching = false;
};

SplitOutcome splitWholeSets(NestingLayout& layout, double gap,
                            const std::optional<std::vector<double>>& rotations = std::nullopt);

}  // namespace sm::nesting
