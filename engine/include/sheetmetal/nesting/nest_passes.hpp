// The packing passes of automatic nesting: the order the parts come in and
// how each part's angle is chosen. The first two are the plain orderings; the
// rest vary the better-looking orders a little, from a fixed sequence, so the
// same count of passes always gives the same layouts.
#pragma once

#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

struct NestPass {
  std::vector<const PackItem*> order;
  bool lowestTop = false;  // the angle that leaves the part's top lowest, not its bottom
};

std::vector<NestPass> nestPasses(const std::vector<PackItem>& items, int count);

}  // namespace sm::nesting
