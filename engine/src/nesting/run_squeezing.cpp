// A finished run as the squeeze sees it.
#include "placer.hpp"

namespace sm::nesting::placer {

// Larger sets squeeze only the parts reaching highest, the rest held where they lie.
constexpr size_t SQUEEZE_TOP_PARTS = 20;
// How far below the lowest moving part a held part's top may lie and still
// be shown to the squeeze, past the gap: coarse outlines reach a little out.
constexpr auto SQUEEZE_FLOOR_MARGIN = static_cast<ClipperLib::cInt>(5 * NEST_SCALE);

namespace {

// The finished run as the squeeze sees it: each part at each allowed angle,
// its reference the corner of its coarse gap outline, overlaps read from the
// no-fit polygons of coarse outlines. A layout it offers is placed again
// part by part through the exact tests, compacted, and kept where shorter.
class RunSqueezing final : public SqueezeShapes {
 public:
  RunSqueezing(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo, Control& control,
               int pass)
      : run_(run), s_(s), memo_(memo), control_(control), pass_(pass) {
    for (const Entry& e : run_.entries) {
      Part part{movingOf(e.item, layout, memo_), {}, {}, {}};
      const Band band = bandOf(s_, *e.item);
      std::optional<SqueezePlace> at;
      for (double angle : s_.rotations) {
        const Pose& pose = memo_.pose(part.moving, angle);
        const std::optional<GridBox> corners = cornerBandOf(pose, band, s_);
        if (!corners) continue;
        if (!at && sameAngle(angle, e.transform.angle))
          at = SqueezePlace{part.angles.size(),
                            {pose.coarseCorner.X + gridStep(e.transform.dx),
                             pose.coarseCorner.Y + gridStep(e.transform.dy)}};
        part.angles.push_back(angle);
        part.poses.push_back(&pose);
        part.squeezed.push_back({*corners, netTopOf(part.moving, pose) - pose.coarseCorner.Y, kindOf(pose)});
      }
      if (!at) return;
      startEntries_.push_back(e);
      start_.push_back(*at);
      parts_.push_back(std::move(part));
    }
    ready_ = true;
  }

  // Whether every part's place was read.
  bool ready() const { return ready_; }

  // Squeezes the parts reaching highest, all of them on a small set. On a
  // large one the rest are held where they lie and only those reaching up
  // to where the moving parts start are shown to the squeeze; the moving
  // parts stay above that floor, so the ones not shown never meet them.
  double run(double budget, uint64_t seed) {
    held_ = parts_.size() <= SQUEEZE_MOST_PARTS ? std::vector<bool>{} : heldBelowTop(SQUEEZE_TOP_PARTS);
    ClipperLib::cInt floor = std::numeric_limits<ClipperLib::cInt>::max();
    for (size_t i = 0; i < held_.size(); ++i)
      if (!held_[i]) floor = std::min(floor, start_[i].at.Y);
    const ClipperLib::cInt reach = floor - gridStep(s_.gap) - SQUEEZE_FLOOR_MARGIN;
    std::vector<std::vector<SqueezePose>> poses;
    std::vector<SqueezePlace> start;
    std::vector<bool> held;
    // Kinds renumbered over the parts shown: the squeeze keeps a table of
    // every pair of kinds.
    std::vector<size_t> shownKind(kinds_.size(), SIZE_MAX);
    shown_.clear();
    shownKinds_.clear();
    for (size_t i = 0; i < parts_.size(); ++i) {
      const bool still = !held_.empty() && held_[i];
      if (still && topOf(i) <= reach) continue;
      shown_.push_back(i);
      poses.push_back(parts_[i].squeezed);
      for (SqueezePose& p : poses.back()) {
        if (shownKind[p.kind] == SIZE_MAX) {
          shownKind[p.kind] = shownKinds_.size();
          shownKinds_.push_back(p.kind);
        }
        p.kind = shownKind[p.kind];
        if (!held_.empty() && !still) p.corners.minY = std::max(p.corners.minY, floor);
      }
      start.push_back(start_[i]);
      held.push_back(still);
    }
    return squeeze(poses, shownKinds_.size(), start, *this, budget,
                   held_.empty() ? std::vector<bool>{} : held, seed);
  }

  NoFitArea noFit(size_t fixed, size_t moving) override {
    const Pose& f = *kinds_[shownKinds_[fixed]];
    const Pose& m = *kinds_[shownKinds_[moving]];
    NoFitArea area;
    area.polys = memo_.nfps.get(
        f.coarseNetShape, shiftPolys(f.coarseNet, -f.coarseCorner.X, -f.coarseCorner.Y), m.coarseGapShape);
    area.box = geometry::gridBox(area.polys);
    return area;
  }

  double offer(const std::vector<SqueezePlace>& places) override {
    const double before = memo_.work;
    Run t;
    t.unplaced = run_.unplaced;
    t.approx = run_.approx;
    // Held parts lie as they did in the run, clear of each other: they come
    // first, as they were, and compaction leaves them there.
    std::vector<SqueezePlace> at = start_;
    for (size_t k = 0; k < shown_.size(); ++k) at[shown_[k]] = places[k];
    for (size_t i = 0; i < held_.size(); ++i)
      if (held_[i]) t.entries.push_back(startEntries_[i]);
    for (size_t i = 0; i < parts_.size(); ++i) {
      if (!held_.empty() && held_[i]) continue;
      std::optional<Entry> e = nudgedEntry(parts_[i], at[i].pose, at[i].at, t.entries);
      if (!e) return memo_.work - before;
      t.entries.push_back(std::move(*e));
    }
    compact(t, s_, itemsOfEntries(t), memo_,
            static_cast<size_t>(std::count(held_.begin(), held_.end(), true)));
    t.usedHeight = usedHeightOf(t.entries);
    if (betterRun(t, run_)) run_ = std::move(t);
    return memo_.work - before;
  }

  bool stopped() override { return !control_.placed(static_cast<int>(run_.entries.size()), pass_); }

 private:
  struct Part {
    Moving moving;
    std::vector<double> angles;
    std::vector<const Pose*> poses;
    std::vector<SqueezePose> squeezed;
  };

  // The part at its place, or a few grid units off it: outlines that touch
  // there may cross by the rounding of the placed outline, and the exact
  // test refuses a crossing however small.
  std::optional<Entry> nudgedEntry(const Part& p, size_t k, const GridPoint& at,
                                   const std::vector<Entry>& entries) {
    const Band band = bandOf(s_, *p.moving.item);
    for (const ClipperLib::cInt step : {0, 2, 8})
      for (const GridPoint dir : {GridPoint{0, 1}, GridPoint{1, 0}, GridPoint{-1, 0}, GridPoint{0, -1}}) {
        const GridPoint q{at.X + dir.X * step, at.Y + dir.Y * step};
        if (std::optional<Entry> e =
                entryAt(p.moving, p.angles[k], *p.poses[k], q, band, entries, memo_.work))
          return e;
        if (step == 0) break;
      }
    return std::nullopt;
  }

  ClipperLib::cInt topOf(size_t i) const { return start_[i].at.Y + parts_[i].squeezed[start_[i].pose].top; }

  // Whether part i's box holds another part's or lies in one, as with a part
  // in another's hole: the squeeze's outlines have no holes and read such a
  // pair as overlapping, so neither of them moves.
  bool nestedWithAny(size_t i) const {
    const GridBox& a = startEntries_[i].netBox;
    for (size_t j = 0; j < startEntries_.size(); ++j) {
      const GridBox& b = startEntries_[j].netBox;
      if (j != i && (boxHolds(a, b) || boxHolds(b, a))) return true;
    }
    return false;
  }
  static bool boxHolds(const GridBox& outer, const GridBox& inner) {
    return outer.minX <= inner.minX && outer.minY <= inner.minY && inner.maxX <= outer.maxX &&
           inner.maxY <= outer.maxY;
  }

  // All but the `moving` parts reaching highest are held where they lie
  // (ties to the later entry, placed later), and so are parts in a hole and
  // the parts whose holes hold them; none held where all may move.
  std::vector<bool> heldBelowTop(size_t moving) const {
    if (parts_.size() <= moving) return {};
    std::vector<std::pair<ClipperLib::cInt, size_t>> tops;
    for (size_t i = 0; i < parts_.size(); ++i) tops.push_back({topOf(i), i});
    std::sort(tops.begin(), tops.end(), std::greater<>());
    std::vector<bool> held(parts_.size(), true);
    for (size_t k = 0, freed = 0; k < tops.size() && freed < moving; ++k)
      if (!nestedWithAny(tops[k].second)) {
        held[tops[k].second] = false;
        ++freed;
      }
    return held;
  }

  static ClipperLib::cInt netTopOf(const Moving& mv, const Pose& pose) {
    if (pose.netAtOrigin) return geometry::gridBox(*pose.netAtOrigin).maxY;
    return geometry::gridBox(placePolys(mv.item->polys, pose.origin)).maxY;
  }

  // Poses whose coarse outlines are the same shapes at the same offset share their no-fit polygons.
  size_t kindOf(const Pose& pose) {
    const GridBox net = geometry::gridBox(pose.coarseNet);
    const std::array<ClipperLib::cInt, 6> key{pose.coarseNetShape.id,         pose.coarseNetShape.turns,
                                              pose.coarseGapShape.id,         pose.coarseGapShape.turns,
                                              net.minX - pose.coarseCorner.X, net.minY - pose.coarseCorner.Y};
    const auto [it, added] = kindIds_.try_emplace(key, kinds_.size());
    if (added) kinds_.push_back(&pose);
    return it->second;
  }

  Run& run_;
  const Sheet& s_;
  PlacementMemo& memo_;
  Control& control_;
  int pass_;
  bool ready_ = false;
  std::vector<Part> parts_;
  std::vector<SqueezePlace> start_;
  std::vector<Entry> startEntries_;  // the run's entries, as start_ reads them
  std::vector<bool> held_;           // parts the squeeze leaves where they are
  std::vector<size_t> shown_;        // parts the squeeze sees, in its order
  std::vector<size_t> shownKinds_;   // the kind of each kind the squeeze sees
  std::map<std::array<ClipperLib::cInt, 6>, size_t> kindIds_;
  std::vector<const Pose*> kinds_;
};

}  // namespace

// `run` squeezed shorter with `budget` of work, where every part's place was read.
void squeezeRun(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo, Control& control,
                int pass, double budget, uint64_t seed) {
  RunSqueezing squeezing(run, s, layout, memo, control, pass);
  if (squeezing.ready()) squeezing.run(budget, seed);
}

}  // namespace sm::nesting::placer
