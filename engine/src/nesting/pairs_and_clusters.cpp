// Two parts hooked into each other and placed as one outline: twins, and clusters of two kinds.
#include "placer.hpp"

namespace sm::nesting::placer {

constexpr size_t PARTNER_TRIES = 24;  // per angle, tightest first
// What one table of clusters may take: a few tens of ms.
constexpr double CLUSTER_WORK_MOST = 30000;

// The partner of `fixed` (its twin, or a part of another kind), where it
// hooks into it: the touching place with the smallest box (or hull) round
// both, if the pair saves enough.
std::optional<Entry> tightestPartner(const Entry& fixed, const Moving& mv, const std::vector<double>& angles,
                                     const Band& band, const std::vector<Entry>& entries, PlacementMemo& memo,
                                     Snug snug = Snug::Box) {
  std::optional<Entry> best;
  double bestArea = std::numeric_limits<double>::infinity();
  for (double angle : angles) {
    const Pose& pose = memo.pose(mv, angle);
    const GridBox atOrigin = shiftBox(pose.gapBox, -pose.coarseCorner.X, -pose.coarseCorner.Y);
    const GridPaths nfp = memo.nfps.get(fixed.coarseNetShape, cornerOf(fixed.coarseBox), pose.coarseGapShape);
    memo.work += vertexCount(nfp);
    // Tightest first: past the first place that would not interlock, none does.
    std::vector<PartnerCorner> corners;
    if (snug == Snug::Box) {
      corners = partnerCorners(nfp, fixed.gapBox, atOrigin);
    } else {
      const GridPath fixedHull = geometry::convexHull(fixed.gap);
      const GridPath partnerHull =
          shiftPolys({memo.hull(mv, angle).path}, -pose.coarseCorner.X, -pose.coarseCorner.Y)[0];
      corners = hullCorners(nfp, fixedHull, partnerHull);
      memo.work +=
          HULL_WORK_PER_POINT * vertexCount(nfp) * static_cast<double>(fixedHull.size() + partnerHull.size());
    }
    for (size_t i = 0; i < corners.size() && i < PARTNER_TRIES && corners[i].pairArea < bestArea &&
                       (snug == Snug::Hull || interlocks(corners[i].pairArea, fixed.gapBox, pose.gapBox));
         ++i) {
      if (std::optional<Entry> e = entryAt(mv, angle, pose, corners[i].at, band, entries, memo.work)) {
        best = std::move(e);
        bestArea = corners[i].pairArea;
        break;
      }
    }
  }
  return best;
}

// The twin of the part just placed, hooked into it.
std::optional<Entry> partnerEntry(const Moving& mv, const std::vector<double>& angles, Run& run,
                                  const Sheet& s, PlacementMemo& memo) {
  return tightestPartner(run.entries.back(), mv, angles, bandOf(s, *mv.item), run.entries, memo);
}

// Angles the same modulo whole turns.
bool sameAngle(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d < 1e-9 || 360.0 - d < 1e-9;
}

// The allowed angle a part takes when its pair turns by `pairAngle`, if any.
std::optional<double> allowedAngle(double pairAngle, double inPair, const std::vector<double>& rotations) {
  for (double r : rotations)
    if (sameAngle(r, pairAngle + inPair)) return r;
  return std::nullopt;
}

// A part and its partner (a twin, or a part of another kind) hooked into it
// as one outline, in the frame of `a` (mirrored as the part is) at angle 0:
// where the pair finds room, both parts do. None when no hook saves enough.
std::optional<PairShape> pairShapeOf(const Moving& a, const Moving& b, const std::vector<double>& rotations,
                                     PlacementMemo& memo, Snug snug = Snug::Box) {
  const PartTransform upright{0, a.mirrorX, a.mirrorY, 0, 0};
  const Pose& pose = memo.pose(a, 0);
  const Band anywhere{-1e18, -1e18, 1e18, 1e18};
  std::optional<Entry> fixed = entryPlaced(a, pose, upright, anywhere, {}, memo.work);
  // Turns between allowed angles: the twin may differ from its partner by any of them.
  std::vector<double> turns;
  for (double a : rotations)
    for (double b : rotations) {
      const double t = std::fmod(std::fmod(a - b, 360.0) + 360.0, 360.0);
      if (std::none_of(turns.begin(), turns.end(), [&](double u) { return sameAngle(t, u); }))
        turns.push_back(t);
    }
  const std::vector<Entry> alone{*fixed};
  std::optional<Entry> twin = tightestPartner(*fixed, b, turns, anywhere, alone, memo, snug);
  if (!twin) return std::nullopt;
  PairShape out;
  out.item = *a.item;
  out.item.polys = fixed->net;
  out.item.polys.insert(out.item.polys.end(), twin->net.begin(), twin->net.end());
  out.item.box = geometry::gridBox(out.item.polys);
  out.item.area = a.item->area + b.item->area;
  out.item.curved = a.item->curved || b.item->curved;
  out.item.overhang = std::max(a.item->overhang, b.item->overhang);
  out.first = a.item;
  out.second = b.item;
  out.mirrorX = a.mirrorX;
  out.mirrorY = a.mirrorY;
  out.twin = twin->transform;
  return out;
}

// `a` and `b` nested as `pair` at the best of `angles` (the angles of `a`),
// then parted again; each part confirmed by the exact tests where it lands.
std::optional<EntryPair> placedAsOne(const PairShape& pair, const Moving& a, const Moving& b,
                                     const std::vector<double>& angles, Run& run, const Sheet& s,
                                     PlacementMemo& memo, AngleChoice choice) {
  if (a.mirrorX != pair.mirrorX || a.mirrorY != pair.mirrorY || b.mirrorX != pair.twin.mirrorX ||
      b.mirrorY != pair.twin.mirrorY)
    return std::nullopt;
  const Moving whole{&pair.item, memo.ownGap(&pair.item), false, false};
  std::optional<Entry> best;
  for (double angle : angles) {
    if (!allowedAngle(angle, pair.twin.angle, s.rotations)) continue;
    std::optional<Entry> e = placeAtAngle(whole, angle, run, s, memo, best ? &*best : nullptr, choice);
    if (e && (!best || placedBetter(*e, *best, choice))) best = std::move(e);
  }
  if (!best) return std::nullopt;
  const PartTransform& at = best->transform;
  const auto offsetOf = [](const PackItem* item, const PackItem* copy) {
    return GridPoint{item->box.minX - copy->box.minX, item->box.minY - copy->box.minY};
  };
  const PartTransform firstAt =
      placedInPair(at, {0, a.mirrorX, a.mirrorY, 0, 0}, at.angle, offsetOf(a.item, pair.first));
  std::optional<Entry> first =
      entryPlaced(a, memo.pose(a, at.angle), firstAt, bandOf(s, *a.item), run.entries, memo.work);
  if (!first) return std::nullopt;
  const double twinAngle = *allowedAngle(at.angle, pair.twin.angle, s.rotations);
  const PartTransform twinAt = placedInPair(at, pair.twin, twinAngle, offsetOf(b.item, pair.second));
  run.entries.push_back(std::move(*first));
  std::optional<Entry> twin =
      entryPlaced(b, memo.pose(b, twinAngle), twinAt, bandOf(s, *b.item), run.entries, memo.work);
  EntryPair out{std::move(run.entries.back()), {}};
  run.entries.pop_back();
  if (!twin) return std::nullopt;
  out.twin = std::move(*twin);
  return out;
}

// A part and its twin nested as one hooked pair at the best of `angles`.
std::optional<EntryPair> placedPair(const Moving& a, const Moving& b, int kind,
                                    const std::vector<double>& angles, Run& run, const Sheet& s,
                                    PlacementMemo& memo, AngleChoice choice) {
  if (a.mirrorX != b.mirrorX || a.mirrorY != b.mirrorY || a.item->approx) return std::nullopt;
  const std::tuple<int, bool, bool> key{kind, a.mirrorX, a.mirrorY};
  auto it = memo.pairShapes.find(key);
  if (it == memo.pairShapes.end()) {
    // Worked out once per memo, so not counted: which pass meets it first
    // depends on the thread the memo serves.
    const double work = memo.work;
    it = memo.pairShapes.emplace(key, pairShapeOf(a, a, s.rotations, memo)).first;
    memo.work = work;
  }
  if (!it->second) return std::nullopt;
  return placedAsOne(*it->second, a, b, angles, run, s, memo, choice);
}

double boxArea(const GridBox& b) {
  return static_cast<double>(b.maxX - b.minX) * static_cast<double>(b.maxY - b.minY);
}

// The weighed pairs of kinds whose cluster fills its box more densely than
// either part fills its own. Worked out on a memo of its own, once.
ClusterTable clusterTableOf(const std::vector<PackItem>& items, const PartKinds& kinds,
                            const NestingLayout& layout, const Sheet& s, Snug snug) {
  ClusterTable t;
  const std::vector<KindPair> pairs = kindPairsWeighed(items, kinds);
  if (pairs.empty()) return t;
  t.byKind = itemsByKind(kinds);
  PlacementMemo memo(s);
  std::vector<KindPair> kept;
  std::vector<double> shares;
  for (const KindPair& p : pairs) {
    // The largest kinds' pairs come first; round outlines make many-cornered
    // no-fit polygons, and weighing every pair of them cost more than the passes.
    if (memo.work > CLUSTER_WORK_MOST) break;
    const PackItem* a = &items[t.byKind[static_cast<size_t>(p.first)].front()];
    const PackItem* b = &items[t.byKind[static_cast<size_t>(p.second)].front()];
    std::optional<PairShape> shape =
        pairShapeOf(movingOf(a, layout, memo), movingOf(b, layout, memo), s.rotations, memo, snug);
    if (!shape) continue;
    const double pairBox = boxArea(shape->item.box), boxA = boxArea(a->box), boxB = boxArea(b->box);
    if (!(pairBox > 0 && boxA > 0 && boxB > 0)) continue;
    // Areas are in mm², boxes in grid units: the same scale on both sides.
    const double density = shape->item.area / pairBox;
    if (density <= a->area / boxA || density <= b->area / boxB) continue;
    kept.push_back(p);
    shares.push_back(pairBox / (boxA + boxB));
    t.shapes.push_back(std::move(*shape));
  }
  t.options = optionsByKind(kept, shares, t.byKind.size());
  return t;
}

// The part and its densest partner still to place, nested as their cluster
// at the best of `angles` (the part's), if it finds room.
std::optional<ClusterPlaced> placedCluster(const PackItem* item, const std::vector<double>& angles,
                                           const ClusterTable& t, const PartKinds& kinds,
                                           const std::vector<bool>& done, const NestingLayout& layout,
                                           Run& run, const Sheet& s, PlacementMemo& memo,
                                           AngleChoice choice) {
  const auto self = static_cast<size_t>(item - kinds.first);
  const std::optional<ClusterPick> pick =
      pickCluster(t.options[static_cast<size_t>(kinds.of(item))], t.byKind, done, self);
  if (!pick) return std::nullopt;
  const PairShape& shape = t.shapes[pick->option.cluster];
  const PackItem* partner = kinds.first + pick->partner;
  const Moving own = movingOf(item, layout, memo), other = movingOf(partner, layout, memo);
  if (kinds.of(item) == kinds.of(shape.first)) {
    std::optional<EntryPair> both = placedAsOne(shape, own, other, angles, run, s, memo, choice);
    if (!both) return std::nullopt;
    return ClusterPlaced{partner, std::move(both->first), std::move(both->twin)};
  }
  std::optional<EntryPair> both = placedAsOne(shape, other, own, s.rotations, run, s, memo, choice);
  if (!both) return std::nullopt;
  return ClusterPlaced{partner, std::move(both->twin), std::move(both->first)};
}

// The plain passes, and where clusters were kept, those that place twins as
// one outline and lower the area centre again with the clusters of each
// measure (more of them took passes the search needed more).
std::vector<NestPass> withClusterPasses(std::vector<NestPass> plain, const ClusterTables& tables) {
  const size_t n = plain.size();
  for (size_t measure = 0; measure < tables.size(); ++measure) {
    if (tables[measure].shapes.empty()) continue;
    for (size_t i = 0; i < n; ++i)
      if (plain[i].pairing == Pairing::Whole && plain[i].choice == AngleChoice::LowestMiddle) {
        plain.push_back(plain[i]);
        plain.back().clusters = static_cast<int>(measure) + 1;
      }
  }
  return plain;
}

ClusterTables clusterTablesOf(const std::vector<PackItem>& items, const PartKinds& kinds,
                              const NestingLayout& layout, const Sheet& s) {
  return {clusterTableOf(items, kinds, layout, s, Snug::Box),
          clusterTableOf(items, kinds, layout, s, Snug::Hull)};
}

}  // namespace sm::nesting::placer
