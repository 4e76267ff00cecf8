// Parts placed in the holes of parts placed before.
#include "placer.hpp"

namespace sm::nesting::placer {

// The moving part in a pocket at this angle: the lowest, then leftmost
// corner of where it fits inside the hole and clear of the parts already
// there, that the exact tests allow.
std::optional<Entry> pocketEntry(const Moving& mv, double angle, const Pose& pose, const Pocket& pocket,
                                 const Band& band, const std::vector<Entry>& entries, PlacementMemo& memo) {
  const PlacementMemo::Hull& hull = memo.hull(mv, angle);
  GridPath fit = memo.insideFitOf(pocket, hull);
  // What working the fit out reads, whether or not the memo knew it.
  memo.work +=
      FIT_WORK_PER_VERTEX * static_cast<double>(holeCornersRead(pocket.hole) + hull.path.size() + fit.size());
  if (fit.empty()) return std::nullopt;
  for (auto& p : fit) {
    p.X += pose.coarseCorner.X;
    p.Y += pose.coarseCorner.Y;
  }
  std::vector<GridPoint> candidates = fit;
  if (!pocket.occupants.empty() && fit.size() >= 3) {
    GridPaths taken;
    for (size_t i : pocket.occupants) {
      GridPaths nfp =
          memo.nfps.get(entries[i].coarseNetShape, cornerOf(entries[i].coarseBox), pose.coarseGapShape);
      taken.insert(taken.end(), std::make_move_iterator(nfp.begin()), std::make_move_iterator(nfp.end()));
    }
    memo.work += vertexCount(taken);
    candidates.clear();
    for (const auto& poly : geometry::difference({fit}, taken, geometry::Fill::NonZero))
      candidates.insert(candidates.end(), poly.begin(), poly.end());
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const GridPoint& a, const GridPoint& b) { return a.Y != b.Y ? a.Y < b.Y : a.X < b.X; });
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  for (const GridPoint& at : candidates) {
    if (std::optional<Entry> e = entryAt(mv, angle, pose, at, band, entries, memo.work)) return e;
  }
  return std::nullopt;
}

// A place in the first pocket that takes the part, at the best of `angles`:
// a hole is room the strip does not pay for.
std::optional<Entry> placeInPocket(const Moving& mv, const std::vector<double>& angles, Run& run,
                                   const Sheet& s, PlacementMemo& memo, AngleChoice choice) {
  const Band band = bandOf(s, *mv.item);
  for (Pocket& pocket : run.pockets) {
    std::optional<Entry> best;
    for (double angle : angles) {
      const Pose& pose = memo.pose(mv, angle);
      const GridBox& g = pose.gapBox;
      if (g.maxX - g.minX > pocket.box.maxX - pocket.box.minX ||
          g.maxY - g.minY > pocket.box.maxY - pocket.box.minY)
        continue;
      const std::pair<int, int> shape{pose.coarseGapShape.id, pose.coarseGapShape.turns};
      if (pocket.refused.count(shape)) continue;
      std::optional<Entry> e = pocketEntry(mv, angle, pose, pocket, band, run.entries, memo);
      if (!e) pocket.refused.insert(shape);
      if (e && (!best || placedBetter(*e, *best, choice))) best = std::move(e);
    }
    if (best) {
      pocket.occupants.push_back(run.entries.size());
      return best;
    }
  }
  return std::nullopt;
}

// The empty holes of the newest entry become pockets.
void addPockets(Run& run, NoFitCache& shapes) {
  const Entry& e = run.entries.back();
  for (size_t i : emptyConvexHoles(e.net))
    run.pockets.push_back({e.net[i], geometry::gridBox(e.net[i]), shapes.shapeId({e.net[i]}), {}, {}});
}

}  // namespace sm::nesting::placer
