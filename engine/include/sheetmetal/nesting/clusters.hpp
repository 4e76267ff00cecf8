// Parts of different kinds that close into a denser whole than either leaves
// on its own: a triangle in a diamond's notch, a small part in a large one's
// bay. Before the passes, each weighed pair of kinds has its partner hooked
// at the tightest touching place; a pass that uses clusters nests such a pair
// as one outline where both are still to be placed, and the exact tests
// still confirm each part where it lands.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "sheetmetal/nesting/nest_passes.hpp"
#include "sheetmetal/nesting/pairing.hpp"

namespace sm::nesting {

// The corners of `nfp` (the partner's forbidden places round the fixed
// part) ranked by the convex hull round both parts, given as the fixed
// part's hull and the partner's with its reference corner at the origin:
// smallest first, then lowest, then leftmost, without repeats. `pairArea` is
// that hull's area. A hull, unlike a box, also counts a part tucked into a
// notch or against a slant. Corners only: also weighing the places along
// the sides where the boxes line up (as the box measure does) made tighter
// clusters that packed the strip-packing instances longer.
std::vector<PartnerCorner> hullCorners(const geometry::GridPaths& nfp, const geometry::GridPath& fixedHull,
                                       const geometry::GridPath& partnerHull);

// Two kinds, the one with the larger part first.
struct KindPair {
  int first, second;
};

// The pairs of kinds weighed: each of the few largest kinds against every
// other, a bounded number in all; none on large sets, where the passes need
// the time and the twins' own pairing is there.
std::vector<KindPair> kindPairsWeighed(const std::vector<PackItem>& items, const PartKinds& kinds);

// A cluster kept: its kinds and the share its box takes of its parts' boxes
// side by side (smaller is denser).
struct ClusterOption {
  size_t cluster;  // index into the kept clusters
  int other;       // the partner's kind
  double share;
};

// Per kind, the clusters it is a member of, densest first (ties: kept first).
std::vector<std::vector<ClusterOption>> optionsByKind(const std::vector<KindPair>& kept,
                                                      const std::vector<double>& shares, size_t kindCount);

// The items of each kind, by position in the items.
std::vector<std::vector<size_t>> itemsByKind(const PartKinds& kinds);

// The partner for a part of kind `kind` (item `self`): the densest cluster
// whose other kind still has an item to place, and that item (the first of
// its kind not yet done).
struct ClusterPick {
  ClusterOption option;
  size_t partner;  // position in the items
};
std::optional<ClusterPick> pickCluster(const std::vector<ClusterOption>& options,
                                       const std::vector<std::vector<size_t>>& byKind,
                                       const std::vector<bool>& done, size_t self);

}  // namespace sm::nesting
