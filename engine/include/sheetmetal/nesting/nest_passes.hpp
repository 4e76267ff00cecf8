// The packing passes of automatic nesting: the order the parts come in and
// how each part's angle is chosen. The first few are the plain orderings;
// every later one changes the best pass found so far a little, from a fixed
// sequence, so the same count of passes always gives the same layouts.
#pragma once

#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

struct NestPass {
  std::vector<const PackItem*> order;
  bool lowestTop = false;  // the angle that leaves the part's top lowest, not its bottom
  // Per part of `order`: the allowed angle it keeps to, by index, or -1 for
  // the best of them. Empty: every part takes the best.
  std::vector<int> angles;
};

// By area, then by longer side, each once more with the other angle choice.
std::vector<NestPass> plainPasses(const std::vector<PackItem>& items);

// `from` with a few parts trading places or keeping to one angle, drawn from
// a fixed sequence numbered `seed`.
NestPass changedPass(const NestPass& from, int seed, int angleCount);

}  // namespace sm::nesting
