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

}  // namespace

std::vector<NestPass> plainPasses(const std::vector<PackItem>& items) {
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
  return {{byArea, false, {}}, {bySide, false, {}}, {byArea, true, {}}, {bySide, true, {}}};
}

// Mostly neighbours trade places, so large parts still come early; now and
// then a part jumps far, or keeps to one angle, or the angle choice flips.
NestPass changedPass(const NestPass& from, int seed, int angleCount) {
  NestPass p = from;
  const size_t n = p.order.size();
  if (n < 2) return p;
  p.angles.resize(n, -1);
  Sequence seq{static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ULL + 1};
  const size_t changes = 1 + seq.below(3);
  for (size_t k = 0; k < changes; ++k) {
    const size_t kind = seq.below(10);
    const size_t i = seq.below(n);
    if (kind < 5) {
      const size_t j = std::min(n - 1, i + 1 + seq.below(std::max<size_t>(2, n / 8)));
      std::swap(p.order[i], p.order[j]);
      std::swap(p.angles[i], p.angles[j]);
    } else if (kind < 7) {
      const size_t j = seq.below(n);
      std::swap(p.order[i], p.order[j]);
      std::swap(p.angles[i], p.angles[j]);
    } else if (kind < 9 && angleCount > 1) {
      p.angles[i] = static_cast<int>(seq.below(static_cast<size_t>(angleCount) + 1)) - 1;
    } else {
      p.lowestTop = !p.lowestTop;
    }
  }
  return p;
}

}  // namespace sm::nesting
