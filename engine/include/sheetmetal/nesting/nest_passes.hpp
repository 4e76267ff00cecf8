// The packing passes of automatic nesting: the order the parts come in and
// how each part's angle is chosen. The first few are the plain orderings;
// later ones start afresh from a shaken plain order or change the pass the
// search holds a little, from a fixed sequence, so the same count of passes
// always gives the same layouts.
#pragma once

#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

// How a part's angle is chosen among the places found at each: the angle
// that leaves its bottom lowest, its top lowest, or its area centre lowest
// (the last lets a part lean into the slope it lands on).
enum class AngleChoice { LowestBottom, LowestTop, LowestMiddle };
inline constexpr int ANGLE_CHOICES = 3;

// How a part followed by a copy of itself is placed: each on its own, the
// copy hooked into the part where the part landed, or both hooked together
// first and the pair placed as one outline (where the pair interlocks).
enum class Pairing { Apart, Hooked, Whole };
inline constexpr int PAIRINGS = 3;
// Clusters of two kinds are measured by the box round both, or by their hull.
inline constexpr int CLUSTER_MEASURES = 2;

struct NestPass {
  std::vector<const PackItem*> order;
  AngleChoice choice = AngleChoice::LowestBottom;
  Pairing pairing = Pairing::Apart;
  // Per part of `order`: the allowed angle it keeps to, by index, or -1 for
  // the best of them. Empty: every part takes the best.
  std::vector<int> angles;
  // Whether a part is nested together with its densest partner of another
  // kind still to place, where the two close into a cluster: 0 never, else
  // with the clusters of one measure (1 and up, below CLUSTER_MEASURES + 1).
  int clusters = 0;
};

// Parts with the same outline share a kind: trading their places changes
// nothing, so the search does not spend passes on it.
struct PartKinds {
  const PackItem* first = nullptr;
  std::vector<int> kinds;  // by position in the items
  int of(const PackItem* item) const { return kinds[static_cast<size_t>(item - first)]; }
};

PartKinds partKindsOf(const std::vector<PackItem>& items);

// By area, by the area of the convex hull (parts with deep bays come earlier,
// so smaller ones still find room in them), then by longer side, with each
// angle choice (the area centre's first); twins hooked where the part landed,
// then twins placed as one outline. A lane other than 0 scales each part's
// keys by a factor of its own (up to PLAIN_SPREAD / 2 either way), drawn
// from a fixed sequence numbered by the lane: lanes that start from the
// same plain passes mostly end alike (eight lanes over seven widths of the
// strip-packing instances: spread 0 packed 0.9273 of the records, the
// lowest 0.846; 0.2 0.9281 and 0.864; 0.3 0.9283 and 0.887, at width 1500
// 0.938 and 0.913; 0.4 0.9319 and 0.880; 0.6 0.9294 and 0.889).
// Round parts (no hull edge a tenth of their longer side) kept apart from
// the straight-edged ones did worse on the 200-part mixed set, whose best
// single pass (by hull) packs 1,981 mm: before, among (from the 5th to the
// 80th on) or after them, or taking turns with them, one pass packed 1,986
// to 2,065 mm; their keys scaled by 0.5 to 2, the whole search 1,967 to
// 2,057 against 1,961.
inline constexpr double PLAIN_SPREAD = 0.3;
std::vector<NestPass> plainPasses(const std::vector<PackItem>& items, int lane = 0);

// A pass that starts afresh: the angle choice and pairing of one of the
// plain passes, the parts by their areas each scaled by a factor drawn from
// a fixed sequence numbered `seed` (up to FRESH_SPREAD / 2 either way), so
// large parts still come early while the rest take a new order.
inline constexpr double FRESH_SPREAD = 0.6;
NestPass freshPass(const std::vector<NestPass>& plain, int seed);

// `from` with a few parts of different kinds trading places, or keeping to
// another angle, drawn from a fixed sequence numbered `seed`. It always
// differs from `from` in what the packing sees.
NestPass changedPass(const NestPass& from, int seed, int angleCount, const PartKinds& kinds);

}  // namespace sm::nesting
