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

// Parts with the same outline share a kind: trading their places changes
// nothing, so the search does not spend passes on it.
struct PartKinds {
  const PackItem* first = nullptr;
  std::vector<int> kinds;  // by position in the items
  int of(const PackItem* item) const { return kinds[static_cast<size_t>(item - first)]; }
};

PartKinds partKindsOf(const std::vector<PackItem>& items);

// By area, then by longer side, each once more with the other angle choice.
std::vector<NestPass> plainPasses(const std::vector<PackItem>& items);

// `from` with a few parts of different kinds trading places, or keeping to
// another angle, drawn from a fixed sequence numbered `seed`. It always
// differs from `from` in what the packing sees.
NestPass changedPass(const NestPass& from, int seed, int angleCount, const PartKinds& kinds);

}  // namespace sm::nesting
