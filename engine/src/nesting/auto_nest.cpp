#include "sheetmetal/nesting/auto_nest.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/clear_of.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/no_fit.hpp"
#include "sheetmetal/nesting/outlines.hpp"
#include "sheetmetal/nesting/editing.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPaths;
using geometry::GridPoint;
using sheet::GeometryError;
using sheet::PartTransform;

constexpr double BAND_SLACK = 0.001;            // grid units
constexpr double COARSE_TOLERANCE = 1.0 * 1e4;  // grid units: no-fit outlines within 1 mm
constexpr double COMPACTION_STEPS[] = {4, 2, 1, 0.5, 0.25};
constexpr int COMPACTION_PASSES = 4;

struct Sheet {
  double width, height, gap, margin;
  std::vector<double> rotations;
  bool anyCurved = false;
};

// Sampled arcs lie inside the true ones by up to the chord height, so curved
// outlines keep that much more apart: the true arcs never touch or cross,
// also when the cut paths are sampled again after placing.
double spacingOf(const Sheet& s, const PackItem& item) {
  return s.gap + (item.curved ? NEST_TOL : 0) + (s.anyCurved ? NEST_TOL : 0);
}

// Translations that keep a gap box inside the band m <= x <= W - m, m <= y <= H - m.
struct Band {
  double minX, minY, maxX, maxY;  // grid units, with the slack
  bool holds(const GridBox& b) const {
    return b.minX >= minX && b.maxX <= maxX && b.minY >= minY && b.maxY <= maxY;
  }
};

// Arcs bulge past their sampled chords by up to the chord height; a part
// whose true arcs reach past its polygon keeps them inside the sheet too.
Band bandOf(const Sheet& s, const PackItem& item) {
  const double in = std::ceil(item.overhang * NEST_SCALE);
  return {s.margin * NEST_SCALE - BAND_SLACK + in, s.margin * NEST_SCALE - BAND_SLACK + in,
          (s.width - s.margin) * NEST_SCALE + BAND_SLACK - in,
          (s.height - s.margin) * NEST_SCALE + BAND_SLACK - in};
}

struct Entry {
  std::string id;
  GridPaths net, gap, coarseNet;
  GridBox netBox, gapBox;
  PartTransform transform;
  ShapeRef coarseNetShape;
};

struct Run {
  std::vector<Entry> entries;
  std::vector<std::string> unplaced, approx;
  double usedHeight = 0;
};

struct Moving {
  const PackItem* item;
  const GridPaths& ownGap;  // gap outline in the part's own coordinates
  bool mirrorX, mirrorY;
};

// One part's outlines at one angle before translation; the same in both runs.
struct Pose {
  GridPaths coarseNet, coarseGap;
  GridBox gapBox;
  GridPoint coarseCorner;  // of coarseGap: the no-fit polygons' reference point
  ShapeRef coarseNetShape, coarseGapShape;
};

// 0..3 for a whole number of quarter turns, else -1.
int quarterTurnsOf(double angle) {
  const double a = std::fmod(angle, 360.0);
  const double k = (a < 0 ? a + 360.0 : a) / 90.0;
  return k == std::floor(k) && k < 4 ? static_cast<int>(k) : -1;
}

// Per nesting: poses of every part and angle, no-fit polygons of shape pairs.
// Per run: the forbidden region of every moving shape among the run's entries.
struct PlacementMemo {
  explicit PlacementMemo(const Sheet& s) : sheet(s) {}
  const Sheet& sheet;
  NoFitCache nfps;
  std::map<const PackItem*, GridPaths> ownGaps;
  std::map<std::pair<const PackItem*, double>, Pose> poses;
  std::map<std::pair<int, int>, ForbiddenRegion> regions;  // by moving shape id and turns

  const GridPaths& ownGap(const PackItem* item) {
    auto it = ownGaps.find(item);
    if (it == ownGaps.end())
      it = ownGaps.emplace(item, gapOutline(item->polys, spacingOf(sheet, *item))).first;
    return it->second;
  }

  const Pose& pose(const Moving& mv, double angle) {
    auto it = poses.find({mv.item, angle});
    if (it != poses.end()) return it->second;
    Pose p;
    const PartTransform at{angle, mv.mirrorX, mv.mirrorY, 0, 0};
    const GridPaths gap = placePolys(mv.ownGap, at);
    p.gapBox = geometry::gridBox(gap);
    const int turns = quarterTurnsOf(angle);
    if (turns > 0) {
      // The upright pose's coarse outlines, turned exactly, so no-fit polygons are shared.
      const Pose& upright = pose(mv, 0);
      p.coarseNet = quarterTurned(upright.coarseNet, turns);
      p.coarseGap = quarterTurned(upright.coarseGap, turns);
      p.coarseNetShape = {upright.coarseNetShape.id, turns};
      p.coarseGapShape = {upright.coarseGapShape.id, turns};
    } else {
      p.coarseNet = coarseOutline(placePolys(mv.item->polys, at), COARSE_TOLERANCE);
      p.coarseGap = coarseOutline(gap, COARSE_TOLERANCE);
      p.coarseNetShape = {nfps.shapeId(p.coarseNet), 0};
      p.coarseGapShape = {nfps.shapeId(p.coarseGap), 0};
    }
    const GridBox cb = geometry::gridBox(p.coarseGap);
    p.coarseCorner = {cb.minX, cb.minY};
    return poses.emplace(std::pair{mv.item, angle}, std::move(p)).first->second;
  }

  // Brings the moving shape's region up to date with the entries placed so far.
  const ForbiddenRegion& region(const Pose& p, const std::vector<Entry>& entries) {
    ForbiddenRegion& r = regions[{p.coarseGapShape.id, p.coarseGapShape.turns}];
    GridPaths fresh;
    for (size_t i = r.covered; i < entries.size(); ++i) {
      GridPaths nfp = nfps.get(entries[i].coarseNetShape, entries[i].coarseNet, p.coarseGapShape);
      fresh.insert(fresh.end(), std::make_move_iterator(nfp.begin()), std::make_move_iterator(nfp.end()));
    }
    r.covered = entries.size();
    r.add(std::move(fresh));
    return r;
  }
};

// The placer's overlap test: the exact test, skipped where the outlines
// plainly keep apart or plainly cross. A strict crossing blocks even where
// the shared area is below the checks' tolerance, so the placer errs apart. `first` is asked first (the entry that blocked last).
bool overlapsAny(const GridPaths& polys, const GridBox& box, const std::vector<Entry>& entries, size_t skip,
                 size_t* first = nullptr) {
  auto blocks = [&](size_t i) {
    const Entry& e = entries[i];
    if (i == skip || !boxesOverlap(box, e.netBox)) return false;
    switch (contactOf(polys, box, e.net, e.netBox)) {
      case Contact::Apart: return false;
      case Contact::Crossing: return true;
      case Contact::Unknown: break;
    }
    return polysOverlap(polys, box, e.net, e.netBox);
  };
  if (first && *first < entries.size() && blocks(*first)) return true;
  for (size_t i = 0; i < entries.size(); ++i)
    if ((!first || i != *first) && blocks(i)) {
      if (first) *first = i;
      return true;
    }
  return false;
}

struct Position {
  Entry entry;
  double angle;
};

// The first candidate that passes the exact test at this angle, if any.
std::optional<Entry> placeAtAngle(const Moving& mv, double angle, const std::vector<Entry>& entries,
                                  const Sheet& s, PlacementMemo& memo) {
  const Pose& pose = memo.pose(mv, angle);
  const GridBox& g0 = pose.gapBox;
  if ((g0.maxX - g0.minX) / NEST_SCALE > s.width - 2 * s.margin + 1e-6 ||
      (g0.maxY - g0.minY) / NEST_SCALE > s.height - 2 * s.margin + 1e-6)
    return std::nullopt;
  const Band band = bandOf(s, *mv.item);
  const ForbiddenRegion& region = memo.region(pose, entries);
  // Candidates in the region's frame: where the coarse outline's corner goes.
  const GridPoint c = pose.coarseCorner;
  const GridBox cornerBand{static_cast<ClipperLib::cInt>(std::ceil(band.minX - g0.minX)) + c.X,
                           static_cast<ClipperLib::cInt>(std::ceil(band.minY - g0.minY)) + c.Y,
                           static_cast<ClipperLib::cInt>(std::floor(band.maxX - g0.maxX)) + c.X,
                           static_cast<ClipperLib::cInt>(std::floor(band.maxY - g0.maxY)) + c.Y};
  // The lowest, then leftmost free point is a corner of the free space, so
  // its corners are the only candidates needed.
  for (const Candidate& candidate : freeCandidates(cornerBand, region)) {
    const GridPoint& corner = candidate.at;
    if (candidate.checkRegion && !region.allows(corner)) continue;
    const GridPoint t{corner.X - c.X, corner.Y - c.Y};
    const PartTransform placed{angle, mv.mirrorX, mv.mirrorY, t.X / NEST_SCALE, t.Y / NEST_SCALE};
    Entry e;
    e.gap = placePolys(mv.ownGap, placed);
    e.gapBox = geometry::gridBox(e.gap);
    if (!band.holds(e.gapBox) || overlapsAny(e.gap, e.gapBox, entries, entries.size())) continue;
    e.id = mv.item->part;
    e.net = placePolys(mv.item->polys, placed);
    e.netBox = geometry::gridBox(e.net);
    e.coarseNet = shiftPolys(pose.coarseNet, t.X, t.Y);
    e.coarseNetShape = pose.coarseNetShape;
    e.transform = placed;
    return e;
  }
  return std::nullopt;
}

Run packingRun(const std::vector<const PackItem*>& order, const NestingLayout& layout, const Sheet& s,
               PlacementMemo& memo) {
  Run run;
  memo.regions.clear();
  for (const PackItem* item : order) {
    const PartTransform& current = layout.part(item->part)->transform;
    const Moving mv{item, memo.ownGap(item), current.mirrorX, current.mirrorY};
    std::optional<Entry> best;
    for (double angle : s.rotations) {
      std::optional<Entry> e = placeAtAngle(mv, angle, run.entries, s, memo);
      if (!e) continue;
      if (!best || e->gapBox.minY < best->gapBox.minY ||
          (e->gapBox.minY == best->gapBox.minY && e->gapBox.minX < best->gapBox.minX))
        best = std::move(e);
    }
    if (!best) {
      run.unplaced.push_back(item->part);
      continue;
    }
    if (item->approx) run.approx.push_back(item->part);
    run.entries.push_back(std::move(*best));
  }
  return run;
}

bool tryShift(std::vector<Entry>& entries, size_t i, double ox, double oy, const Band& band,
              const GridPaths& ownGap, const PackItem& item, size_t& blocker) {
  Entry& e = entries[i];
  PartTransform t = e.transform;
  t.dx += ox;
  t.dy += oy;
  GridPaths gap = placePolys(ownGap, t);
  const GridBox gapBox = geometry::gridBox(gap);
  if (!band.holds(gapBox) || overlapsAny(gap, gapBox, entries, i, &blocker)) return false;
  e.transform = t;
  e.gap = std::move(gap);
  e.gapBox = gapBox;
  e.net = placePolys(item.polys, t);
  e.netBox = geometry::gridBox(e.net);
  return true;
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
// same tests on the same outlines give the same answers.
void compact(Run& run, const Sheet& s, const std::vector<const PackItem*>& placedItems, PlacementMemo& memo) {
  constexpr size_t UNSETTLED = SIZE_MAX;
  std::vector<Move> moves;
  std::vector<size_t> settledAt(run.entries.size(), UNSETTLED);
  std::vector<size_t> blockers(run.entries.size(), SIZE_MAX);
  for (int pass = 0; pass < COMPACTION_PASSES; ++pass) {
    bool moved = false;
    for (size_t k = run.entries.size(); k-- > 0;) {
      if (settledAt[k] != UNSETTLED && !disturbed(moves, settledAt[k], run.entries[k].gapBox)) continue;
      const PackItem& item = *placedItems[k];
      const GridPaths& ownGap = memo.ownGap(&item);
      const Band band = bandOf(s, item);
      const GridBox before = run.entries[k].netBox;
      bool movedNow = false;
      for (double step : COMPACTION_STEPS) {
        while (tryShift(run.entries, k, 0, -step, band, ownGap, item, blockers[k])) movedNow = true;
        while (tryShift(run.entries, k, -step, 0, band, ownGap, item, blockers[k])) movedNow = true;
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

bool betterRun(const Run& candidate, const Run& best) {
  if (candidate.unplaced.size() != best.unplaced.size())
    return candidate.unplaced.size() < best.unplaced.size();
  return candidate.usedHeight < best.usedHeight - 1e-6;
}

double longerSide(const PackItem& i) {
  return std::max(i.box.maxX - i.box.minX, i.box.maxY - i.box.minY) / NEST_SCALE;
}

std::vector<std::vector<const PackItem*>> orderings(const std::vector<PackItem>& items) {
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
  return {byArea, bySide};
}

std::vector<const PackItem*> itemsOfEntries(const Run& run, const std::vector<const PackItem*>& order) {
  std::vector<const PackItem*> out;
  for (const auto& e : run.entries)
    for (const PackItem* i : order)
      if (i->part == e.id) {
        out.push_back(i);
        break;
      }
  return out;
}

void park(NestingLayout& layout, const std::vector<std::string>& ids, const Sheet& s) {
  double x = s.width + s.gap, y = 0, columnWidth = 0;
  const auto& items = layout.packItems();
  for (const auto& id : ids) {
    const PackItem* item = nullptr;
    for (const auto& i : items)
      if (i.part == id) item = &i;
    PartTransform t = layout.part(id)->transform;
    t.dx = t.dy = 0;
    // The turned box, so parked parts never lie on one another.
    const GridBox box = geometry::gridBox(placePolys(item->polys, t));
    const double w = (box.maxX - box.minX) / NEST_SCALE, h = (box.maxY - box.minY) / NEST_SCALE;
    if (y > 0 && y + h > s.height) {
      x += columnWidth + s.gap;
      y = 0;
      columnWidth = 0;
    }
    t.dx = x - box.minX / NEST_SCALE;
    t.dy = y - box.minY / NEST_SCALE;
    layout.apply(id, t);
    columnWidth = std::max(columnWidth, w);
    y += h + s.gap;
  }
}

bool finiteNonNegative(double v) { return std::isfinite(v) && v >= 0; }

}  // namespace

Utilization utilization(const NestingLayout& layout) {
  Utilization u;
  const double w = layout.stock.width, h = layout.stock.height;
  const bool hasSheet = w > 0 && h > 0;
  u.sheet = hasSheet ? w * h : 0;
  u.parts = static_cast<int>(layout.parts.size());
  if (layout.parts.empty()) return u;
  const auto& items = layout.packItems();
  const GridPaths sheetRect{{{0, 0}, {gridStep(w), 0}, {gridStep(w), gridStep(h)}, {0, gridStep(h)}}};
  for (size_t i = 0; i < items.size(); ++i) {
    const GridPaths placed = placePolys(items[i].polys, layout.parts[i].transform);
    const double inside = hasSheet ? overlapArea(placed, sheetRect) : polysArea(placed);
    u.area += inside;
    if (!hasSheet || inside > 1e-6) ++u.onSheet;
  }
  u.ratio = hasSheet ? u.area / u.sheet : 0;
  return u;
}

NestResult autoNest(NestingLayout& layout, const NestOptions& options) {
  const double gap = options.gap.value_or(layout.gap);
  if (!finiteNonNegative(gap)) throw GeometryError(GAP_INVALID);
  const std::vector<double> rotations = options.rotations.value_or(std::vector<double>{0, 90, 180, 270});
  if (!options.rotationsValid || rotations.empty() ||
      std::any_of(rotations.begin(), rotations.end(), [](double a) { return !std::isfinite(a); }))
    throw GeometryError(ROTATIONS_INVALID);
  if (!(layout.stock.width > 0 && layout.stock.height > 0)) throw GeometryError(NO_SHEET);

  NestResult result;
  const SplitSetsReport split = splitSetsToStock(layout, {gap, options.rotations});
  result.setsSplit = split.splits;
  result.setRanges = split.ranges;
  result.oversize = split.oversize;
  result.touching = split.touching;
  if (split.shelf && options.margin.value_or(0) == 0) {
    layout.gap = gap;
    result.placed = static_cast<int>(layout.parts.size());
    for (const auto& p : layout.placed()) result.usedHeight = std::max(result.usedHeight, p.bounds->maxY);
    result.utilization = utilization(layout);
    return result;
  }

  const std::vector<PackItem> items = layout.packItems();
  if (items.empty()) throw GeometryError(NO_PARTS);
  const double margin = options.margin.value_or(0);
  if (!finiteNonNegative(margin)) throw GeometryError(MARGIN_INVALID);

  Sheet s{layout.stock.width, layout.stock.height, gap, margin, rotations};
  s.anyCurved = std::any_of(items.begin(), items.end(), [](const PackItem& i) { return i.curved; });
  PlacementMemo memo{s};
  std::optional<Run> best;
  for (const auto& order : orderings(items)) {
    Run run = packingRun(order, layout, s, memo);
    // Compaction never changes how many parts fit: a run with more parked
    // parts than the best so far loses either way.
    if (best && run.unplaced.size() > best->unplaced.size()) continue;
    compact(run, s, itemsOfEntries(run, order), memo);
    run.usedHeight = usedHeightOf(run.entries);
    if (!best || betterRun(run, *best)) best = std::move(run);
  }

  for (const auto& e : best->entries) layout.apply(e.id, e.transform);
  layout.gap = gap;
  park(layout, best->unplaced, s);

  result.placed = static_cast<int>(best->entries.size());
  result.unplaced = best->unplaced;
  result.approx = best->approx;
  result.usedHeight = best->usedHeight;
  result.utilization = utilization(layout);
  return result;
}

}  // namespace sm::nesting
