// Compaction of a packed run down and left, and its top lowered.
#include "placer.hpp"

namespace sm::nesting::placer {

constexpr int TOP_MOVES = 12;  // parts lowered at the used length, at most
// Finer or coarser steps packed no shorter (TUNING.md).
constexpr double COMPACTION_STEPS[] = {4, 2, 1, 0.5, 0.25};
// Rounds of slides over every part; a later round seldom moves one.
constexpr int COMPACTION_PASSES = 4;
// The kept layout is compacted until nothing moves: the room the coarse
// outlines left under each row of parts would otherwise add up row by row.
constexpr int KEPT_COMPACTION_PASSES = 1000;
// And on to contact: a part left less than the smallest step above another
// would keep that room.
constexpr double CONTACT_STEPS[] = {0.1, 0.05, 0.02, 0.01, 0.005, 0.002, 0.001, 0.0005, 0.0002, 0.0001};

// One step of a slide: the gap outline shifted by whole grid steps, kept
// where it stays clear. The part is placed exactly only where its slide ends
// (placedWhereSlid), not at every step on the way.
bool slideStep(std::vector<Entry>& entries, size_t i, double ox, double oy, const Band& band, size_t& blocker,
               double& work) {
  Entry& e = entries[i];
  work += COMPACTION_WORK_PER_VERTEX * vertexCount(e.gap);
  GridPaths gap = shiftPolys(e.gap, gridStep(ox), gridStep(oy));
  const GridBox gapBox = shiftBox(e.gapBox, gridStep(ox), gridStep(oy));
  if (!band.holds(gapBox) || overlapsAny(gap, gapBox, entries, i, work, &blocker)) return false;
  e.transform.dx += ox;
  e.transform.dy += oy;
  e.gap = std::move(gap);
  e.gapBox = gapBox;
  return true;
}

// The slid entry placed exactly at its transform: false where rounding made
// that outline differ from the shifted one and it no longer keeps clear.
bool placedWhereSlid(std::vector<Entry>& entries, size_t i, const Band& band, const GridPaths& ownGap,
                     const PackItem& item, size_t& blocker, double& work) {
  Entry& e = entries[i];
  work += PLACE_WORK_PER_VERTEX * (vertexCount(ownGap) + vertexCount(item.polys));
  if (GridPaths exact = placePolys(ownGap, e.transform); exact != e.gap) {
    const GridBox box = geometry::gridBox(exact);
    if (!band.holds(box) || overlapsAny(exact, box, entries, i, work, &blocker)) return false;
    e.gap = std::move(exact);
    e.gapBox = box;
  }
  e.net = placePolys(item.polys, e.transform);
  e.netBox = geometry::gridBox(e.net);
  return true;
}

// One step slid and placed exactly, or none where the placed outline no
// longer keeps clear: the slide of a part that rounding got in the way of.
bool placedStep(std::vector<Entry>& entries, size_t i, double ox, double oy, const Band& band,
                const GridPaths& ownGap, const PackItem& item, size_t& blocker, double& work) {
  Entry& e = entries[i];
  const PartTransform from = e.transform;
  if (!slideStep(entries, i, ox, oy, band, blocker, work)) return false;
  if (placedWhereSlid(entries, i, band, ownGap, item, blocker, work)) return true;
  e.transform = from;
  e.gap = shiftPolys(e.gap, -gridStep(ox), -gridStep(oy));
  e.gapBox = shiftBox(e.gapBox, -gridStep(ox), -gridStep(oy));
  return false;
}

// Whole steps of (ox, oy) (one of them 0, the other below 0) the entry's
// gap box may take before it meets another entry's box or leaves the band:
// each of them would pass the tests, so they need none.
ClipperLib::cInt clearSteps(const std::vector<Entry>& entries, size_t i, double ox, double oy,
                            const Band& band) {
  const GridBox& g = entries[i].gapBox;
  const bool down = oy != 0;
  const ClipperLib::cInt step = -gridStep(down ? oy : ox);
  if (step <= 0) return 0;
  const ClipperLib::cInt lead = down ? g.minY : g.minX;
  double room = static_cast<double>(lead) - (down ? band.minY : band.minX);
  for (size_t j = 0; j < entries.size() && room >= static_cast<double>(step); ++j) {
    const GridBox& b = entries[j].netBox;
    const bool across = down ? b.minX < g.maxX && b.maxX > g.minX : b.minY < g.maxY && b.maxY > g.minY;
    if (j == i || !across || (down ? b.minY >= g.maxY : b.minX >= g.maxX)) continue;
    room = std::min(room, static_cast<double>(lead - (down ? b.maxY : b.maxX)));
  }
  return room < static_cast<double>(step)
             ? 0
             : static_cast<ClipperLib::cInt>(std::floor(room / static_cast<double>(step)));
}

// Beyond this many steps at once, a leap's work is counted in one sum rather
// than step by step.
constexpr ClipperLib::cInt LEAP_COUNTED_STEPS = 4096;

// The entry moved by all its clear steps at once, counted as the steps would
// have been: on a huge sheet a part placed far off otherwise takes a step per
// few millimetres of the sheet to come back.
void leap(std::vector<Entry>& entries, size_t i, double ox, double oy, const Band& band, double& work) {
  const ClipperLib::cInt n = clearSteps(entries, i, ox, oy, band);
  if (n == 0) return;
  Entry& e = entries[i];
  const double stepWork = COMPACTION_WORK_PER_VERTEX * vertexCount(e.gap);
  const double testWork = EXACT_WORK_PER_BOX * static_cast<double>(entries.size());
  if (n <= LEAP_COUNTED_STEPS) {
    for (ClipperLib::cInt k = 0; k < n; ++k) {
      work += stepWork;
      work += testWork;
      e.transform.dx += ox;
      e.transform.dy += oy;
    }
  } else {
    work += static_cast<double>(n) * (stepWork + testWork);
    e.transform.dx += static_cast<double>(n) * ox;
    e.transform.dy += static_cast<double>(n) * oy;
  }
  const ClipperLib::cInt sx = n * gridStep(ox), sy = n * gridStep(oy);
  e.gap = shiftPolys(e.gap, sx, sy);
  e.gapBox = shiftBox(e.gapBox, sx, sy);
}

// Down, then left, by each of the shrinking steps while `shift` takes them,
// past the first step by `leap` as far as nothing is in the way; whether any
// was taken.
template <typename Shift, typename Leap>
bool slidDownAndLeft(Shift shift, Leap leap, bool toContact) {
  bool moved = false;
  const auto slid = [&](double step) {
    for (const auto& [ox, oy] : {std::pair{0.0, -step}, std::pair{-step, 0.0}}) {
      if (!shift(ox, oy)) continue;
      moved = true;
      leap(ox, oy);
      while (shift(ox, oy)) {
      }
    }
  };
  for (double step : COMPACTION_STEPS) slid(step);
  if (toContact)
    for (double step : CONTACT_STEPS) slid(step);
  return moved;
}

// Net boxes of an entry before and after one of its compaction turns.
struct Move {
  GridBox before, after;
};

// Whether a move since `since` came near enough to change the outcome of an
// entry's tests: only entries whose boxes meet its stepped gap boxes count.
bool disturbed(const std::vector<Move>& moves, size_t since, const GridBox& gapBox) {
  const ClipperLib::cInt reach = gridStep(COMPACTION_STEPS[0]);
  const GridBox swept{gapBox.minX - reach, gapBox.minY - reach, gapBox.maxX, gapBox.maxY};
  for (size_t i = since; i < moves.size(); ++i)
    if (boxesMeet(moves[i].before, swept) || boxesMeet(moves[i].after, swept)) return true;
  return false;
}

// Slides every part down and left in shrinking steps until nothing moves. An
// entry that could not move is tried again only after a neighbour moved: the
// same tests on the same outlines give the same answers. The first `still`
// entries stay where they are.
void compact(Run& run, const Sheet& s, const std::vector<const PackItem*>& placedItems, PlacementMemo& memo,
             size_t still, Compaction how) {
  const bool kept = how == Compaction::Kept;
  const int passes = kept ? KEPT_COMPACTION_PASSES : COMPACTION_PASSES;
  constexpr size_t UNSETTLED = SIZE_MAX;
  std::vector<Move> moves;
  std::vector<size_t> settledAt(run.entries.size(), UNSETTLED);
  std::vector<size_t> blockers(run.entries.size(), SIZE_MAX);
  for (int pass = 0; pass < passes; ++pass) {
    bool moved = false;
    for (size_t n = still; n < run.entries.size(); ++n) {
      // The kept layout from the first placed: each part follows the ones under it in the same pass.
      const size_t k = kept ? n : run.entries.size() - 1 - (n - still);
      if (settledAt[k] != UNSETTLED && !disturbed(moves, settledAt[k], run.entries[k].gapBox)) continue;
      const PackItem& item = *placedItems[k];
      const GridPaths& ownGap = memo.ownGap(&item);
      const Band band = bandOf(s, item);
      const GridBox before = run.entries[k].netBox;
      const PartTransform startAt = run.entries[k].transform;
      const GridPaths startGap = run.entries[k].gap;
      const GridBox startGapBox = run.entries[k].gapBox;
      bool movedNow = slidDownAndLeft(
          [&](double ox, double oy) {
            return slideStep(run.entries, k, ox, oy, band, blockers[k], memo.work);
          },
          [&](double ox, double oy) { leap(run.entries, k, ox, oy, band, memo.work); }, kept);
      if (movedNow && !placedWhereSlid(run.entries, k, band, ownGap, item, blockers[k], memo.work)) {
        // Rounding got in the way: slide again from the start, each step placed exactly.
        Entry& e = run.entries[k];
        e.transform = startAt;
        e.gap = startGap;
        e.gapBox = startGapBox;
        movedNow = slidDownAndLeft(
            [&](double ox, double oy) {
              return placedStep(run.entries, k, ox, oy, band, ownGap, item, blockers[k], memo.work);
            },
            [](double, double) {}, kept);
      }
      if (movedNow) moves.push_back({before, run.entries[k].netBox});
      settledAt[k] = movedNow ? UNSETTLED : moves.size();
      moved = moved || movedNow;
    }
    if (!moved) break;
  }
}

double usedHeightOf(const std::vector<Entry>& entries) {
  double top = 0;
  bool any = false;
  for (const auto& e : entries) {
    const double y = e.netBox.maxY / NEST_SCALE;
    if (!any || y > top) top = y;
    any = true;
  }
  return top;
}

// Coarse outlines where compaction left the parts.
void moveCoarseOutlines(Run& run) {
  for (Entry& e : run.entries) {
    const ClipperLib::cInt ox = e.gapBox.minX + e.coarseOffset.X - e.coarseBox.minX,
                           oy = e.gapBox.minY + e.coarseOffset.Y - e.coarseBox.minY;
    if (ox == 0 && oy == 0) continue;
    e.coarseNet = shiftPolys(e.coarseNet, ox, oy);
    e.coarseBox = shiftBox(e.coarseBox, ox, oy);
  }
}

// The part that sets the used length, taken out and placed again where its
// top lands lowest, while that is lower than before: room that closed
// before it came, or that parts placed after it left free.
void lowerTheTop(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo) {
  moveCoarseOutlines(run);
  memo.forgetEntries();
  for (int moves = 0; moves < TOP_MOVES && run.entries.size() > 1; ++moves) {
    size_t top = 0;
    for (size_t i = 1; i < run.entries.size(); ++i)
      if (run.entries[i].netBox.maxY > run.entries[top].netBox.maxY) top = i;
    memo.syncGrid(run.entries);
    Entry old = std::move(run.entries[top]);
    run.entries.erase(run.entries.begin() + static_cast<std::ptrdiff_t>(top));
    if (s.cell) memo.grid.empty(old.coarseNet);
    memo.grid.covered = run.entries.size();
    memo.forgetRegions();
    std::optional<Entry> best =
        bestPlace(movingOf(old.item, layout, memo), s.rotations, run, s, memo, AngleChoice::LowestTop);
    if (best && best->netBox.maxY < old.netBox.maxY) {
      run.entries.push_back(std::move(*best));
      continue;
    }
    run.entries.insert(run.entries.begin() + static_cast<std::ptrdiff_t>(top), std::move(old));
    break;
  }
  run.usedHeight = usedHeightOf(run.entries);
}

// Fewer parked parts, then a lower top; tops are whole grid units, so this
// orders runs the same whichever is compared first.
bool betterRun(const Run& candidate, const Run& best) {
  if (candidate.unplaced.size() != best.unplaced.size())
    return candidate.unplaced.size() < best.unplaced.size();
  return candidate.usedHeight < best.usedHeight - 1e-6;
}

std::vector<const PackItem*> itemsOfEntries(const Run& run) {
  std::vector<const PackItem*> out;
  for (const auto& e : run.entries) out.push_back(e.item);
  return out;
}

}  // namespace sm::nesting::placer
