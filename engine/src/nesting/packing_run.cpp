// One packing run of a pass's order, taken up again from a checkpoint of an earlier run.
#include "placer.hpp"

namespace sm::nesting::placer {

// Checkpoints at every step on sets of up to this many parts, spread as
// evenly over larger ones.
constexpr size_t CHECKPOINTS = 64;

// The first index of the order whose placing may differ between the two
// passes: each step reads its own part and the next (twins), with their angles.
size_t firstDifference(const NestPass& a, const NestPass& b) {
  if (a.choice != b.choice || a.pairing != b.pairing || a.clusters != b.clusters ||
      a.order.size() != b.order.size())
    return 0;
  const auto angleOf = [](const NestPass& p, size_t i) { return i < p.angles.size() ? p.angles[i] : -1; };
  for (size_t i = 0; i < a.order.size(); ++i)
    if (a.order[i] != b.order[i] || angleOf(a, i) != angleOf(b, i)) return i;
  return a.order.size();
}

// The latest checkpoint of `trail` that `pass` shares, if any past the start.
const Checkpoint* sharedCheckpoint(const Trail& trail, const NestPass& pass) {
  const size_t differ = firstDifference(trail.pass, pass);
  const Checkpoint* out = nullptr;
  for (const Checkpoint& c : trail.checkpoints) {
    // The step before `c` read part c.step as the twin of its own.
    if (c.step >= differ) break;
    if (c.step > 0) out = &c;
  }
  return out;
}

// The run as it stood at `c`.
Run runAt(const Trail& trail, const Checkpoint& c) {
  Run run;
  const Run& from = trail.packed;
  run.entries.assign(from.entries.begin(), from.entries.begin() + static_cast<std::ptrdiff_t>(c.entries));
  run.unplaced.assign(from.unplaced.begin(), from.unplaced.begin() + static_cast<std::ptrdiff_t>(c.unplaced));
  run.approx.assign(from.approx.begin(), from.approx.begin() + static_cast<std::ptrdiff_t>(c.approx));
  for (size_t i = 0; i < c.occupants.size(); ++i) {
    const Pocket& p = from.pockets[i];
    run.pockets.push_back({p.hole, p.box, p.shape, {}, {}});
    run.pockets.back().occupants.assign(p.occupants.begin(),
                                        p.occupants.begin() + static_cast<std::ptrdiff_t>(c.occupants[i]));
  }
  return run;
}

// Shape ids are each memo's own: entries and holes taken from a run packed
// with another memo get this one's. Which shapes a pocket refused is not
// carried over but asked again (the answer is the same).
void adoptShapes(Run& run, PlacementMemo& memo) {
  for (Entry& e : run.entries) {
    const Moving mv{e.item, memo.ownGap(e.item), e.transform.mirrorX, e.transform.mirrorY};
    e.coarseNetShape = memo.pose(mv, e.transform.angle).coarseNetShape;
  }
  for (Pocket& p : run.pockets) {
    p.shape = memo.nfps.shapeId({p.hole});
  }
}

Checkpoint checkpointOf(const Run& run, size_t step) {
  Checkpoint c{step, run.entries.size(), run.unplaced.size(), run.approx.size(), {}};
  for (const Pocket& p : run.pockets) c.occupants.push_back(p.occupants.size());
  return c;
}

// Packs `pass`, from a checkpoint of `parent` where it shares one; records
// its own checkpoints into `trail` when given.
Run packingRun(const NestPass& pass, int index, const NestingLayout& layout, const Sheet& s,
               PlacementMemo& memo, Control& control, const PartKinds& kinds, const ClusterTables& clusters,
               const Trail* parent, Trail* trail, double giveUpAbove) {
  Run run;
  memo.forgetEntries();
  memo.work = 0;
  size_t start = 0;
  if (const Checkpoint* c = parent ? sharedCheckpoint(*parent, pass) : nullptr) {
    run = runAt(*parent, *c);
    adoptShapes(run, memo);
    start = c->step;
    if (trail)
      for (const Checkpoint& kept : parent->checkpoints)
        if (kept.step <= start) trail->checkpoints.push_back(kept);
  }
  const size_t every = std::max<size_t>(1, pass.order.size() / CHECKPOINTS);
  size_t nextCheckpoint = trail && !trail->checkpoints.empty() ? start + every : start;
  // The allowed angle the k-th part keeps to, if any.
  const auto keptAngle = [&](size_t k) -> std::optional<double> {
    const int kept = k < pass.angles.size() ? pass.angles[k] : -1;
    if (kept < 0 || static_cast<size_t>(kept) >= s.rotations.size()) return std::nullopt;
    return s.rotations[static_cast<size_t>(kept)];
  };
  const auto anglesOf = [&](size_t k) {
    const std::optional<double> kept = keptAngle(k);
    return kept ? std::vector<double>{*kept} : s.rotations;
  };
  // With clusters, the parts placed or parked so far: a cluster places its
  // partner ahead of its turn, and the partner's own turn is then skipped.
  std::vector<bool> done;
  const auto positionOf = [&kinds](const PackItem* item) { return static_cast<size_t>(item - kinds.first); };
  if (pass.clusters > 0) {
    done.assign(kinds.kinds.size(), false);
    for (size_t k = 0; k < start; ++k) done[positionOf(pass.order[k])] = true;
    for (const Entry& e : run.entries) done[positionOf(e.item)] = true;
  }
  const auto isDone = [&](const PackItem* item) { return !done.empty() && done[positionOf(item)]; };
  ClipperLib::cInt top = 0;
  for (const Entry& e : run.entries) top = std::max(top, e.netBox.maxY);
  const auto take = [&](const PackItem* item, Entry e) {
    top = std::max(top, e.netBox.maxY);
    if (!done.empty()) done[positionOf(item)] = true;
    if (item->approx) run.approx.push_back(item->part);
    run.entries.push_back(std::move(e));
    addPockets(run, memo.nfps);
  };
  for (size_t k = start; k < pass.order.size(); ++k) {
    const PackItem* item = pass.order[k];
    if (trail && k >= nextCheckpoint) {
      trail->checkpoints.push_back(checkpointOf(run, k));
      nextCheckpoint = k + every;
    }
    if (!control.placed(static_cast<int>(run.entries.size()), index)) break;
    if (static_cast<double>(top) / NEST_SCALE > giveUpAbove) {
      run.gaveUp = true;
      break;
    }
    if (isDone(item)) continue;
    if (!done.empty()) done[positionOf(item)] = true;
    const Moving mv = movingOf(item, layout, memo);
    const std::optional<double> kept = keptAngle(k);
    std::optional<Entry> best = placeInPocket(mv, anglesOf(k), run, s, memo, pass.choice);
    const bool twinNext = k + 1 < pass.order.size() && kinds.of(pass.order[k + 1]) == kinds.of(item) &&
                          !isDone(pass.order[k + 1]);
    if (!best && pass.pairing == Pairing::Whole && twinNext)
      if (std::optional<EntryPair> both =
              placedPair(mv, movingOf(pass.order[k + 1], layout, memo), kinds.of(item), anglesOf(k), run, s,
                         memo, pass.choice)) {
        take(item, std::move(both->first));
        ++k;
        take(pass.order[k], std::move(both->twin));
        continue;
      }
    if (!best && pass.clusters > 0)
      if (std::optional<ClusterPlaced> both =
              placedCluster(item, anglesOf(k), clusters[static_cast<size_t>(pass.clusters - 1)], kinds, done,
                            layout, run, s, memo, pass.choice)) {
        take(item, std::move(both->own));
        take(both->partner, std::move(both->other));
        continue;
      }
    if (!best && kept) best = placeAtAngle(mv, *kept, run, s, memo, nullptr, pass.choice);
    // A part kept to an angle where it finds no room takes the best of the others.
    if (!best) best = bestPlace(mv, s.rotations, run, s, memo, pass.choice);
    if (!best) {
      run.unplaced.push_back(item->part);
      continue;
    }
    take(item, std::move(*best));
    if (pass.pairing != Pairing::Apart && twinNext)
      if (std::optional<Entry> e =
              partnerEntry(movingOf(pass.order[k + 1], layout, memo), anglesOf(k + 1), run, s, memo)) {
        ++k;
        take(pass.order[k], std::move(*e));
      }
  }
  return run;
}

}  // namespace sm::nesting::placer
