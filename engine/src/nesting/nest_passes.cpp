#include "sheetmetal/nesting/nest_passes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/fixed_sequence.hpp"

namespace sm::nesting {
namespace {

// The area of a part's convex hull: how much room it takes from parts that
// cannot reach into its bays.
double hullArea(const PackItem& i) {
  return std::fabs(geometry::gridArea(geometry::convexHull(i.polys))) / (NEST_SCALE * NEST_SCALE);
}

double longerSide(const PackItem& i) {
  return std::max(i.box.maxX - i.box.minX, i.box.maxY - i.box.minY) / NEST_SCALE;
}

// Lane 0 weighs every part as it is; another lane scales each part's sort
// keys by its own draw, so its plain orders differ where parts are close.
std::vector<double> keyScales(size_t count, int lane) {
  std::vector<double> out(count, 1.0);
  if (lane == 0) return out;
  FixedSequence seq{static_cast<uint64_t>(lane) * 0xA24BAED4963EE407ULL + 3};
  for (double& f : out) f = 1 + PLAIN_SPREAD * (static_cast<double>(seq.below(1000001)) / 1000000.0 - 0.5);
  return out;
}

}  // namespace

std::vector<NestPass> plainPasses(const std::vector<PackItem>& items, int lane) {
  std::vector<const PackItem*> byArea, bySide, byHull;
  for (const auto& i : items) byArea.push_back(&i);
  bySide = byHull = byArea;
  const std::vector<double> scales = keyScales(items.size(), lane);
  const auto at = [&](const PackItem* i) { return static_cast<size_t>(i - items.data()); };
  std::vector<double> hulls, areas, sides;
  for (const auto& i : items) {
    hulls.push_back(hullArea(i) * scales[at(&i)]);
    areas.push_back(i.area * scales[at(&i)]);
    sides.push_back(longerSide(i) * scales[at(&i)]);
  }
  const auto hullOf = [&](const PackItem* i) { return hulls[at(i)]; };
  const auto areaOf = [&](const PackItem* i) { return areas[at(i)]; };
  const auto sideOf = [&](const PackItem* i) { return sides[at(i)]; };
  stableMergeSort(byHull, [&](const PackItem* a, const PackItem* b) {
    if (hullOf(a) != hullOf(b)) return hullOf(a) > hullOf(b);
    return areaOf(a) > areaOf(b);
  });
  stableMergeSort(byArea, [&](const PackItem* a, const PackItem* b) {
    if (areaOf(a) != areaOf(b)) return areaOf(a) > areaOf(b);
    return sideOf(a) > sideOf(b);
  });
  stableMergeSort(bySide, [&](const PackItem* a, const PackItem* b) {
    if (sideOf(a) != sideOf(b)) return sideOf(a) > sideOf(b);
    return areaOf(a) > areaOf(b);
  });
  std::vector<NestPass> out;
  for (const Pairing pairing : {Pairing::Hooked, Pairing::Whole})
    for (const AngleChoice choice :
         {AngleChoice::LowestMiddle, AngleChoice::LowestBottom, AngleChoice::LowestTop})
      for (const auto* order : {&byArea, &byHull, &bySide}) out.push_back({*order, choice, pairing, {}});
  return out;
}

NestPass freshPass(const std::vector<NestPass>& plain, int seed) {
  FixedSequence seq{static_cast<uint64_t>(seed) * 0xD1B54A32D192ED03ULL + 7};
  NestPass p = plain[seq.below(plain.size())];
  std::vector<std::pair<double, const PackItem*>> keyed;
  for (const PackItem* i : p.order) {
    const double u = static_cast<double>(seq.below(1000001)) / 1000000.0;
    keyed.push_back({i->area * (1 + FRESH_SPREAD * (u - 0.5)), i});
  }
  stableMergeSort(keyed, [](const auto& a, const auto& b) { return a.first > b.first; });
  p.order.clear();
  for (const auto& k : keyed) p.order.push_back(k.second);
  p.angles.clear();
  return p;
}

PartKinds partKindsOf(const std::vector<PackItem>& items) {
  PartKinds out;
  out.first = items.empty() ? nullptr : &items[0];
  // Outlines moved to the origin, so copies drawn at other places match.
  std::vector<geometry::GridPaths> seen;
  for (const auto& item : items) {
    geometry::GridPaths own = item.polys;
    for (auto& path : own)
      for (auto& pt : path) {
        pt.X -= item.box.minX;
        pt.Y -= item.box.minY;
      }
    const auto at = std::find(seen.begin(), seen.end(), own);
    out.kinds.push_back(static_cast<int>(at - seen.begin()));
    if (at == seen.end()) seen.push_back(std::move(own));
  }
  return out;
}

namespace {

// The part at or after `j` (wrapping) whose kind differs from the one at
// `i`, or `i` itself when every part is of its kind.
size_t otherKindFrom(const NestPass& p, size_t i, size_t j, const PartKinds& kinds) {
  const size_t n = p.order.size();
  const int kind = kinds.of(p.order[i]);
  for (size_t step = 0; step < n; ++step, j = (j + 1) % n)
    if (j != i && kinds.of(p.order[j]) != kind) return j;
  return i;
}

// One of the choices other than `c`, by `k` below ANGLE_CHOICES - 1.
AngleChoice otherChoice(AngleChoice c, size_t k) {
  return static_cast<AngleChoice>((static_cast<size_t>(c) + 1 + k) % ANGLE_CHOICES);
}

bool packsAlike(const NestPass& a, const NestPass& b, const PartKinds& kinds) {
  if (a.choice != b.choice || a.pairing != b.pairing) return false;
  for (size_t i = 0; i < a.order.size(); ++i) {
    const int angleA = i < a.angles.size() ? a.angles[i] : -1,
              angleB = i < b.angles.size() ? b.angles[i] : -1;
    if (kinds.of(a.order[i]) != kinds.of(b.order[i]) || angleA != angleB) return false;
  }
  return true;
}

}  // namespace

// Mostly neighbours trade places, so large parts still come early; now and
// then a part jumps far, or keeps to another angle, or the angle choice or the
// way twins pair changes.
NestPass changedPass(const NestPass& from, int seed, int angleCount, const PartKinds& kinds) {
  NestPass p = from;
  const size_t n = p.order.size();
  if (n < 2) return p;
  p.angles.resize(n, -1);
  FixedSequence seq{static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ULL + 1};
  const size_t changes = 1 + seq.below(3);
  for (size_t k = 0; k < changes; ++k) {
    const size_t kind = seq.below(10);
    const size_t i = seq.below(n);
    if (kind < 7) {
      const size_t j =
          kind < 5 ? std::min(n - 1, i + 1 + seq.below(std::max<size_t>(2, n / 8))) : seq.below(n);
      const size_t other = otherKindFrom(p, i, j, kinds);
      std::swap(p.order[i], p.order[other]);
      std::swap(p.angles[i], p.angles[other]);
    } else if (kind < 9 && angleCount > 1) {
      // One of the other choices: -1 (the best) or an allowed angle.
      const auto choices = static_cast<size_t>(angleCount) + 1;
      const auto now = static_cast<size_t>(p.angles[i] + 1);
      p.angles[i] = static_cast<int>((now + 1 + seq.below(choices - 1)) % choices) - 1;
    } else if (seq.below(2) == 0) {
      p.choice = otherChoice(p.choice, seq.below(ANGLE_CHOICES - 1));
    } else {
      const auto now = static_cast<size_t>(p.pairing);
      p.pairing = static_cast<Pairing>((now + 1 + seq.below(PAIRINGS - 1)) % PAIRINGS);
    }
  }
  // Changes that undid one another would only repeat the pass.
  if (packsAlike(p, from, kinds)) p.choice = otherChoice(p.choice, 0);
  return p;
}

}  // namespace sm::nesting
