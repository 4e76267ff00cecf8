#include "sheetmetal/nesting/clusters.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "sheetmetal/merge_sort.hpp"

namespace sm::nesting {
namespace {

// Kinds whose parts are weighed against every other kind: the large parts
// leave the bays and notches the others may close.
constexpr size_t LARGEST_KINDS = 8;
constexpr size_t MOST_PAIRS = 200;
// Sets this large skip clusters: each pair's no-fit polygons cost time the
// passes need (the mixed and duct sets keep their times).
constexpr size_t MOST_PARTS = 150;

// Sets of mostly copies skip them too: there the twins' own pairing serves,
// and passes spent on clusters were missed by the search (measured on the
// strip-packing instances with a dozen copies per kind).
constexpr size_t COPIES_PER_KIND = 4;

int kindCount(const PartKinds& kinds) {
  return kinds.kinds.empty() ? 0 : *std::max_element(kinds.kinds.begin(), kinds.kinds.end()) + 1;
}

}  // namespace

std::vector<PartnerCorner> hullCorners(const geometry::GridPaths& nfp, const geometry::GridPath& fixedHull,
                                       const geometry::GridPath& partnerHull) {
  // Both hulls ordered once: a shift keeps the partner's order, so each
  // corner's hull only merges the two lists instead of sorting them again.
  const geometry::GridPath fixedPoints = geometry::orderedPoints({fixedHull}),
                           partnerPoints = geometry::orderedPoints({partnerHull});
  geometry::GridPath moved(partnerPoints.size()), both;
  std::vector<PartnerCorner> out;
  for (const auto& path : nfp)
    for (const geometry::GridPoint& at : path) {
      for (size_t i = 0; i < partnerPoints.size(); ++i)
        moved[i] = {partnerPoints[i].X + at.X, partnerPoints[i].Y + at.Y};
      both.clear();
      std::merge(fixedPoints.begin(), fixedPoints.end(), moved.begin(), moved.end(), std::back_inserter(both),
                 geometry::leftThenLower);
      both.erase(std::unique(both.begin(), both.end()), both.end());
      out.push_back({at, std::fabs(geometry::gridArea(geometry::hullOfSorted(both)))});
    }
  rankCorners(out);
  return out;
}

std::vector<KindPair> kindPairsWeighed(const std::vector<PackItem>& items, const PartKinds& kinds) {
  if (items.size() >= MOST_PARTS || items.size() > COPIES_PER_KIND * static_cast<size_t>(kindCount(kinds)))
    return {};
  // One item per kind, the largest kinds first.
  std::vector<size_t> firsts;
  std::vector<bool> seen;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto kind = static_cast<size_t>(kinds.kinds[i]);
    if (kind >= seen.size()) seen.resize(kind + 1, false);
    if (seen[kind] || items[i].approx) continue;
    seen[kind] = true;
    firsts.push_back(i);
  }
  stableMergeSort(firsts, [&](size_t a, size_t b) { return items[a].area > items[b].area; });
  std::vector<KindPair> out;
  for (size_t a = 0; a < firsts.size() && a < LARGEST_KINDS; ++a)
    for (size_t b = a + 1; b < firsts.size() && out.size() < MOST_PAIRS; ++b)
      out.push_back({kinds.kinds[firsts[a]], kinds.kinds[firsts[b]]});
  return out;
}

std::vector<std::vector<ClusterOption>> optionsByKind(const std::vector<KindPair>& kept,
                                                      const std::vector<double>& shares, size_t kindCount) {
  std::vector<std::vector<ClusterOption>> out(kindCount);
  for (size_t i = 0; i < kept.size(); ++i) {
    out[static_cast<size_t>(kept[i].first)].push_back({i, kept[i].second, shares[i]});
    out[static_cast<size_t>(kept[i].second)].push_back({i, kept[i].first, shares[i]});
  }
  for (auto& options : out)
    stableMergeSort(options,
                    [](const ClusterOption& a, const ClusterOption& b) { return a.share < b.share; });
  return out;
}

std::vector<std::vector<size_t>> itemsByKind(const PartKinds& kinds) {
  std::vector<std::vector<size_t>> out;
  for (size_t i = 0; i < kinds.kinds.size(); ++i) {
    const auto kind = static_cast<size_t>(kinds.kinds[i]);
    if (kind >= out.size()) out.resize(kind + 1);
    out[kind].push_back(i);
  }
  return out;
}

std::optional<ClusterPick> pickCluster(const std::vector<ClusterOption>& options,
                                       const std::vector<std::vector<size_t>>& byKind,
                                       const std::vector<bool>& done, size_t self) {
  for (const ClusterOption& o : options) {
    const auto other = static_cast<size_t>(o.other);
    if (other >= byKind.size()) continue;
    for (size_t i : byKind[other])
      if (i != self && !done[i]) return ClusterPick{o, i};
  }
  return std::nullopt;
}

}  // namespace sm::nesting
