#include "sheetmetal/nesting/nest_passes.hpp"

#include <algorithm>
#include <cstdint>

#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"

namespace sm::nesting {
namespace {

double longerSide(const PackItem& i) {
  return std::max(i.box.maxX - i.box.minX, i.box.maxY - i.box.minY) / NEST_SCALE;
}

// A small linear congruential sequence: the same numbers on every platform.
struct Sequence {
  uint64_t state;
  size_t below(size_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>((state >> 33) % n);
  }
};

// Moves a few parts a few places later: large parts still come first, but
// neighbours of like size trade turns.
std::vector<const PackItem*> varied(std::vector<const PackItem*> order, int pass) {
  Sequence seq{static_cast<uint64_t>(pass) * 0x9E3779B97F4A7C15ULL + 1};
  const size_t n = order.size();
  if (n < 2) return order;
  for (size_t k = 0, moves = n / 6 + 1; k < moves; ++k) {
    const size_t i = seq.below(n - 1), j = std::min(n - 1, i + 1 + seq.below(4));
    std::rotate(order.begin() + static_cast<long>(i), order.begin() + static_cast<long>(i) + 1,
                order.begin() + static_cast<long>(j) + 1);
  }
  return order;
}

}  // namespace

std::vector<NestPass> nestPasses(const std::vector<PackItem>& items, int count) {
  std::vector<const PackItem*> byArea, bySide;
  for (const auto& i : items) byArea.push_back(&i);
  bySide = byArea;
  stableMergeSort(byArea, [](const PackItem* a, const PackItem* b) {
    if (a->area != b->area) return a->area > b->area;
    return longerSide(*a) > longerSide(*b);
  });
  stableMergeSort(bySide, [](const PackItem* a, const PackItem* b) {
    if (longerSide(*a) != longerSide(*b)) return longerSide(*a) > longerSide(*b);
    return a->area > b->area;
  });
  std::vector<NestPass> passes{{byArea, false}, {bySide, false}};
  for (int k = 2; k < count; ++k) {
    // Each ordering once more with the other angle choice, then varied orders with either.
    const bool lowestTop = k < 4 || (k / 2) % 2 == 0;
    const auto& base = k % 2 ? bySide : byArea;
    passes.push_back({k < 4 ? base : varied(base, k), lowestTop});
  }
  if (count < 2) passes.resize(std::max(count, 1));
  return passes;
}

}  // namespace sm::nesting
