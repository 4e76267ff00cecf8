#include "sheetmetal/nesting/auto_nest.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

#include "sheetmetal/geometry/grid_tolerances.hpp"
#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/cell_grid.hpp"
#include "sheetmetal/nesting/clear_of.hpp"
#include "sheetmetal/nesting/clusters.hpp"
#include "sheetmetal/nesting/contact_area.hpp"
#include "sheetmetal/nesting/contour_polygon.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/even_odd_area.hpp"
#include "sheetmetal/nesting/inner_box.hpp"
#include "sheetmetal/nesting/nest_passes.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/no_fit.hpp"
#include "sheetmetal/nesting/outlines.hpp"
#include "sheetmetal/nesting/pairing.hpp"
#include "sheetmetal/nesting/pockets.hpp"
#include "sheetmetal/nesting/ragged_end.hpp"
#include "sheetmetal/nesting/squeeze.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;
using geometry::GridPoint;
using sheet::PartTransform;

constexpr double COARSE_TOLERANCE = 0.5 * 1e4;  // grid units: no-fit outlines within 0.5 mm
constexpr size_t PARTNER_TRIES = 24;            // per angle, tightest first
constexpr int TOP_MOVES = 12;                   // parts lowered at the used length, at most
// Finer or coarser steps packed no shorter (TUNING.md).
constexpr double COMPACTION_STEPS[] = {4, 2, 1, 0.5, 0.25};
constexpr int COMPACTION_PASSES = 4;
constexpr int MAX_PASSES = 1000;
constexpr ClipperLib::cInt WINDOW_STEPS = 4;
constexpr int MAX_BUDGET_PASSES = 1000;
constexpr double DEFAULT_BUDGET_MS = 1700;
// Of a budget, what the ragged end's search may spend after the passes; more starves the passes.
constexpr double REPACK_SHARE = 0.3;
// Larger sets afford too few tries to gain: the passes keep the whole budget.
constexpr size_t REPACK_MOST_PARTS = 150;
// Of a budget, what squeezing the best layout shorter may spend after the
// passes; its moves weigh every part against every other, so larger sets squeeze less.
constexpr double SQUEEZE_SHARE = 0.15;
constexpr size_t SQUEEZE_MOST_PARTS = 60;
// Larger sets squeeze only the parts reaching highest, the rest held where they lie.
constexpr size_t SQUEEZE_TOP_PARTS = 20;
constexpr double SQUEEZE_TOP_SHARE = 0.1;
// How far below the lowest moving part a held part's top may lie and still
// be shown to the squeeze, past the gap: coarse outlines reach a little out.
constexpr auto SQUEEZE_FLOOR_MARGIN = static_cast<ClipperLib::cInt>(5 * NEST_SCALE);
constexpr double MAX_BUDGET_MS = 600000;
// Work (outline vertices through unions, and the counters below weighed
// against them) the WebAssembly build does in a millisecond on the slower sets.
constexpr double WORK_PER_MS = 1500;
// The other counters are weighed as shares of a vertex through a union,
// fitted to measured times, so a pass counts what it costs.
// The exact test: an entry's box looked at, a vertex of either outline where
// the boxes overlap (both are read whole), an area worked out where the
// outlines touch; an outline placed at a transform, per vertex; one shifted
// by a compaction step, per vertex.
constexpr double EXACT_WORK_PER_BOX = 0.005;
constexpr double EXACT_WORK_PER_VERTEX = 0.027;
constexpr double EXACT_WORK_PER_AREA = 6;
constexpr double PLACE_WORK_PER_VERTEX = 0.15;
// A convex hull of the two parts per corner of their no-fit polygon.
constexpr double HULL_WORK_PER_POINT = 0.01;
// What one table of clusters may take: a few tens of ms.
constexpr double CLUSTER_WORK_MOST = 30000;
constexpr double COMPACTION_WORK_PER_VERTEX = 0.005;
// A step of the cell grid (a row of an outline's blocks tried, an edge
// looked at while filling).
constexpr double GRID_WORK_PER_STEP = 0.006;
// Fitting a hull into a hole walks both once and clips a small polygon, per
// vertex read (less where the memo knew the fit).
constexpr double FIT_WORK_PER_VERTEX = 0.02;
// Finding the slits a union closed: per edge filed, and per vertex read
// testing a point or meeting a slit.
constexpr double SLIT_WORK_PER_EDGE = 0.5;
constexpr double SLIT_WORK_PER_READ = 0.1;
constexpr size_t GRID_MIN_PARTS = 150;
// A part takes the snuggest of the few places that pass the exact tests
// within a quarter of its height above the lowest and, where parts keep a
// spacing, a quarter of its width beside it: the lowest place alone leaves
// slivers that one a little higher or further along closes. Angles compare
// the same way: a place counts as lower by its contact length.
constexpr double SETTLE_RISE = 0.25;  // of the part's height, and width
constexpr int SETTLE_PLACES = 6;
constexpr double TOUCH_REACH = 1.0 * 1e4;  // grid units: how far the contact score looks
// Sets of 150 parts or more count material that nearly touches too: a part
// a few mm off its neighbour leaves a sliver no later part can use.
constexpr double LARGE_SET_TOUCH_REACH = 4.0 * 1e4;
constexpr size_t LARGE_SET_PARTS = REPACK_MOST_PARTS;
constexpr double CONTACT_WORTH = 1.0;  // height per length of contact
// A pass keeps one layout; keeping several partial layouts per step paid
// less than its time (TUNING.md).

struct Sheet {
  double width, height, gap, margin;
  std::vector<double> rotations;
  bool anyCurved = false;
  ClipperLib::cInt cell = 0;  // of the placer's cell grid
  double touchReach = TOUCH_REACH;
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
  return {s.margin * NEST_SCALE - geometry::BOUND_SLACK_GRID + in,
          s.margin * NEST_SCALE - geometry::BOUND_SLACK_GRID + in,
          (s.width - s.margin) * NEST_SCALE + geometry::BOUND_SLACK_GRID - in,
          (s.height - s.margin) * NEST_SCALE + geometry::BOUND_SLACK_GRID - in};
}

struct Entry {
  std::string id;
  const PackItem* item = nullptr;
  GridPaths net, gap, coarseNet;
  GridBox netBox, gapBox, coarseBox;
  ClipperLib::cInt middle = 0;  // height of the part's area centre over its gap box bottom
  GridPoint coarseOffset;       // of coarseBox's corner from gapBox's
  PartTransform transform;
  ShapeRef coarseNetShape;
  double contact = 0;  // grid units of outline against placed parts and the sheet's edges, where weighed
};

// A hole of a placed part and the parts placed in it so far.
struct Pocket {
  GridPath hole;
  GridBox box;
  int shape = -1;                 // the hole's shape up to a shift
  std::vector<size_t> occupants;  // entry indices
  // Moving shapes (id, turns) that found no room here: more occupants only take room away.
  std::set<std::pair<int, int>> refused;
};

struct Run {
  std::vector<Entry> entries;
  std::vector<Pocket> pockets;
  std::vector<std::string> unplaced, approx;
  double usedHeight = 0;
  // Outline vertices through unions and exact tests while packing: the same
  // for the same pass however it is run, so it can count against a budget.
  double work = 0;
  bool gaveUp = false;  // stopped packing: already longer than it could win by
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
  ClipperLib::cInt coarseHeight;
  ShapeRef coarseNetShape, coarseGapShape;
  std::optional<InnerBox> inner;    // inside coarseGap, in the pose's coordinates
  ClipperLib::cInt middle = 0;      // the area centre's height over gapBox's bottom
  SolidCells solid;                 // of coarseGap, on the memo's cell grid
  GridPaths reach;                  // coarseGap grown by the reach of the contact score
  double touchReach = TOUCH_REACH;  // that reach
  // The gap and net outlines at the origin, where a quarter turn places them
  // on whole grid units: placed by a whole grid step, they are only shifted.
  std::optional<GridPaths> gapAtOrigin, netAtOrigin;
  PartTransform origin;  // the pose's turn and mirroring, unshifted
};

// The height of the area centre of even-odd outlines (holes turn the other way).
double middleHeightOf(const GridPaths& polys) {
  double area = 0, moment = 0;
  for (const auto& path : polys) {
    const size_t n = path.size();
    for (size_t i = 0; i < n; ++i) {
      const auto& a = path[i];
      const auto& b = path[(i + 1) % n];
      const double c = static_cast<double>(a.X) * static_cast<double>(b.Y) -
                       static_cast<double>(b.X) * static_cast<double>(a.Y);
      area += c;
      moment += c * (static_cast<double>(a.Y) + static_cast<double>(b.Y));
    }
  }
  return area == 0 ? 0 : moment / (3 * area);
}

// 0..3 for a whole number of quarter turns, else -1.
int quarterTurnsOf(double angle) {
  const double a = std::fmod(angle, 360.0);
  const double k = (a < 0 ? a + 360.0 : a) / 90.0;
  return k == std::floor(k) && k < 4 ? static_cast<int>(k) : -1;
}

// The sheet as the free space sees it: every place a coarse outline of a part
// inside the band may reach.
GridBox freeSheetOf(const Sheet& s) {
  const auto reach = static_cast<ClipperLib::cInt>(4 * COARSE_TOLERANCE);
  return {-reach, -reach, gridStep(s.width) + reach, gridStep(s.height) + reach};
}

double vertexCount(const GridPaths& polys) {
  double n = 0;
  for (const auto& p : polys) n += static_cast<double>(p.size());
  return n;
}

GridPoint cornerOf(const GridBox& b) { return {b.minX, b.minY}; }

ClipperLib::cInt floorDiv(ClipperLib::cInt a, ClipperLib::cInt b) { return a / b - (a % b != 0 && a < 0); }

// The height of the window a search looks through at a time: a few part
// heights and no less than a slice of the sheet, so that a window holds a
// handful of rows and small parts do not move it often.
ClipperLib::cInt windowHeightOf(ClipperLib::cInt partHeight, const Sheet& s) {
  return WINDOW_STEPS * std::max<ClipperLib::cInt>({partHeight, gridStep(s.width) / 16, 1});
}

// Two parts hooked into each other, nested as one outline: twins, or a cluster
// of two kinds.
struct PairShape {
  PackItem item;                          // both outlines, in `first`'s frame
  const PackItem* first = nullptr;        // the copy whose frame it is
  const PackItem* second = nullptr;       // the copy whose outline the partner's is
  bool mirrorX = false, mirrorY = false;  // of `first`
  PartTransform twin;                     // of the partner's outline within the pair
};

// Cells small against a typical part (a 48th of the median shorter
// side, so an outline's blocks stay few), no smaller than 2 mm, and few
// enough on large sheets. None for a few parts: their searches pass few
// windows, and filling the grid would cost more than it saves.
ClipperLib::cInt cellOf(const Sheet& s, const std::vector<PackItem>& items) {
  if (items.size() < GRID_MIN_PARTS) return 0;
  std::vector<double> sides;
  for (const auto& item : items)
    sides.push_back(std::min(item.box.maxX - item.box.minX, item.box.maxY - item.box.minY) / NEST_SCALE);
  std::sort(sides.begin(), sides.end());
  const double median = sides.empty() ? 0 : sides[sides.size() / 2];
  const double mm = std::max({2.0, median / 48, s.width / 1024, s.height / 65536});
  return 2 * static_cast<ClipperLib::cInt>(std::ceil(mm * NEST_SCALE / 2));
}

// Per nesting: poses of every part and angle, no-fit polygons of shape pairs.
// Per run: the forbidden region of every moving shape among the run's entries.
struct PlacementMemo {
  explicit PlacementMemo(const Sheet& s)
      : sheet(s), grid(freeSheetOf(s), std::max<ClipperLib::cInt>(s.cell, 1)) {}
  const Sheet& sheet;
  // The run's entries as full cells: windows where a shape overlaps them
  // wherever it goes are passed without a union.
  CellGrid grid;
  NoFitCache nfps;
  std::map<const PackItem*, GridPaths> ownGaps;
  std::map<std::pair<const PackItem*, double>, Pose> poses;
  // By part kind and mirroring; none where twins do not interlock.
  std::map<std::tuple<int, bool, bool>, std::optional<PairShape>> pairShapes;
  std::map<std::pair<int, int>, ForbiddenRegion> regions;  // by moving shape id and turns
  // Per inner box size: its region and the lowest place left for it. Shared
  // by every shape that holds such a box, so a new shape skips the rows
  // already too full for it without uniting their no-fit polygons.
  std::map<std::pair<int, int>, ForbiddenRegion> innerRegions;
  struct InnerFloor {
    ClipperLib::cInt width, height, floor;
  };
  std::map<int, InnerFloor> innerFloors;  // by inner box shape
  std::map<int, SolidCells> innerSolids;  // by inner box shape
  const SolidCells& innerSolid(const InnerBox& inner) {
    auto it = innerSolids.find(inner.shape);
    if (it == innerSolids.end())
      it = innerSolids.emplace(inner.shape, solidCellsOf(inner.outline(), grid.cell())).first;
    return it->second;
  }
  double work = 0;  // of the current run, as Run::work
  // Per moving shape and corner band: no place lies lower any more. The
  // forbidden region only grows during a run, so the lowest place only rises.
  std::map<std::tuple<int, int, ClipperLib::cInt, ClipperLib::cInt, ClipperLib::cInt, ClipperLib::cInt>,
           ClipperLib::cInt>
      floors;

  // The gap outline's convex hull at an angle, before translation, and its
  // shape up to a shift.
  struct Hull {
    GridPath path;
    GridBox box;
    int shape;
  };
  std::map<std::pair<const PackItem*, double>, Hull> hulls;
  const Hull& hull(const Moving& mv, double angle) {
    auto it = hulls.find({mv.item, angle});
    if (it == hulls.end()) {
      GridPath path = geometry::convexHull(placePolys(mv.ownGap, {angle, mv.mirrorX, mv.mirrorY, 0, 0}));
      const GridBox box = geometry::gridBox(GridPaths{path});
      const int shape = nfps.shapeId({path});
      it = hulls.emplace(std::pair{mv.item, angle}, Hull{std::move(path), box, shape}).first;
    }
    return it->second;
  }

  // Where a hull fits in a pocket's hole, worked out once per hole and hull
  // shape with both at their box corners: copies of a part leave equal
  // holes, and the fit of a shifted pair is the same fit shifted.
  std::map<std::pair<int, int>, GridPath> fits;
  GridPath insideFitOf(const Pocket& pocket, const Hull& h) {
    const GridBox& hb = h.box;
    auto it = fits.find({pocket.shape, h.shape});
    if (it == fits.end()) {
      const GridPath hole = shiftPolys({pocket.hole}, -pocket.box.minX, -pocket.box.minY)[0];
      const GridPath hull = shiftPolys({h.path}, -hb.minX, -hb.minY)[0];
      it = fits.emplace(std::pair{pocket.shape, h.shape}, insideFit(hole, hull)).first;
    }
    GridPath fit = it->second;
    for (auto& p : fit) {
      p.X += pocket.box.minX - hb.minX;
      p.Y += pocket.box.minY - hb.minY;
    }
    return fit;
  }

  // Copies of a part have equal outlines, so their gap outlines and poses
  // are worked out once, for the first copy met (with the same mirroring),
  // and copied to the others: each is a function of the outline alone.
  std::map<std::pair<std::vector<ClipperLib::cInt>, bool>, const PackItem*> firstOfOutline;
  std::map<const PackItem*, const PackItem*> firstCopies;
  std::map<std::tuple<const PackItem*, bool, bool>, const PackItem*> firstOfPose;
  const PackItem* firstCopyOf(const PackItem* item) {
    auto it = firstCopies.find(item);
    if (it == firstCopies.end()) {
      std::vector<ClipperLib::cInt> key;
      for (const auto& poly : item->polys) {
        key.push_back(-1 - static_cast<ClipperLib::cInt>(poly.size()));
        for (const auto& p : poly) key.push_back(p.X), key.push_back(p.Y);
      }
      const PackItem* first = firstOfOutline.try_emplace({std::move(key), item->curved}, item).first->second;
      it = firstCopies.emplace(item, first).first;
    }
    return it->second;
  }
  const PackItem* firstWithPose(const Moving& mv) {
    return firstOfPose.try_emplace({firstCopyOf(mv.item), mv.mirrorX, mv.mirrorY}, mv.item).first->second;
  }

  const GridPaths& ownGap(const PackItem* item) {
    auto it = ownGaps.find(item);
    if (it == ownGaps.end()) {
      const PackItem* first = firstCopyOf(item);
      GridPaths gap = first == item ? gapOutline(item->polys, spacingOf(sheet, *item)) : ownGap(first);
      it = ownGaps.emplace(item, std::move(gap)).first;
    }
    return it->second;
  }

  // A shape that a turn maps onto itself stays the same shape, so its angles
  // share one forbidden region.
  ShapeRef sameOrTurned(int uprightId, const GridPaths& turned, int turns) const {
    return nfps.knownShape(turned) == uprightId ? ShapeRef{uprightId, 0} : ShapeRef{uprightId, turns};
  }

  const Pose& pose(const Moving& mv, double angle) {
    auto it = poses.find({mv.item, angle});
    if (it != poses.end()) return it->second;
    if (const PackItem* first = firstWithPose(mv); first != mv.item) {
      Pose copy = pose(Moving{first, ownGap(first), mv.mirrorX, mv.mirrorY}, angle);
      return poses.emplace(std::pair{mv.item, angle}, std::move(copy)).first->second;
    }
    Pose p;
    const PartTransform at{angle, mv.mirrorX, mv.mirrorY, 0, 0};
    const GridPaths gap = placePolys(mv.ownGap, at);
    const GridPaths net = placePolys(mv.item->polys, at);
    p.gapBox = geometry::gridBox(gap);
    p.middle = static_cast<ClipperLib::cInt>(std::floor(middleHeightOf(net))) - p.gapBox.minY;
    const int turns = quarterTurnsOf(angle);
    p.origin = at;
    if (turns >= 0) {
      p.gapAtOrigin = gap;
      p.netAtOrigin = net;
    }
    if (turns > 0) {
      // The upright pose's coarse outlines, turned exactly, so no-fit polygons are shared.
      const Pose& upright = pose(mv, 0);
      p.coarseNet = quarterTurned(upright.coarseNet, turns);
      p.coarseGap = quarterTurned(upright.coarseGap, turns);
      p.coarseNetShape = sameOrTurned(upright.coarseNetShape.id, p.coarseNet, turns);
      p.coarseGapShape = sameOrTurned(upright.coarseGapShape.id, p.coarseGap, turns);
    } else {
      p.coarseNet = coarseOutline(placePolys(mv.item->polys, at), COARSE_TOLERANCE);
      p.coarseGap = coarseOutline(gap, COARSE_TOLERANCE);
      p.coarseNetShape = {nfps.shapeId(p.coarseNet), 0};
      p.coarseGapShape = {nfps.shapeId(p.coarseGap), 0};
    }
    p.reach = reachOutline(p.coarseGap, sheet.touchReach);
    p.touchReach = sheet.touchReach;
    const GridBox cb = geometry::gridBox(p.coarseGap);
    if (sheet.cell) p.solid = solidCellsOf(p.coarseGap, grid.cell());
    p.coarseCorner = {cb.minX, cb.minY};
    p.coarseHeight = cb.maxY - cb.minY;
    // Inside the gap box too, so the inner box keeps to the sheet wherever the part does.
    p.inner = innerBoxOf(p.coarseGap, p.gapBox);
    if (p.inner) p.inner->shape = nfps.shapeId(p.inner->outline());
    return poses.emplace(std::pair{mv.item, angle}, std::move(p)).first->second;
  }

  // The moving shape's region in one window of heights lo..hi, up to date
  // with the entries placed so far: only no-fit polygons that reach into the
  // window count, so a union never holds the whole sheet.
  const ForbiddenRegion& region(const Pose& p, const std::vector<Entry>& entries, ClipperLib::cInt lo,
                                ClipperLib::cInt hi) {
    return regionIn(regions[{p.coarseGapShape.id, p.coarseGapShape.turns}], p.coarseGapShape, p.coarseHeight,
                    entries, lo, hi);
  }

  // Whether no corner in `corners` can be free: the shape overlaps an entry
  // by a whole cell at each.
  bool windowClosed(const SolidCells& solid, const std::vector<Entry>& entries, const GridBox& corners) {
    if (sheet.cell == 0) return false;
    const double before = grid.steps;
    syncGrid(entries);
    const bool closed = grid.blocksEverywhere(solid, corners);
    work += GRID_WORK_PER_STEP * (grid.steps - before);
    return closed;
  }

  void syncGrid(const std::vector<Entry>& entries) {
    if (sheet.cell == 0) return;
    for (; grid.covered < entries.size(); ++grid.covered) grid.fill(entries[grid.covered].coarseNet);
  }

  // Forgets the regions and floors: an entry was taken out.
  void forgetRegions() {
    regions.clear();
    floors.clear();
    innerRegions.clear();
    innerFloors.clear();
  }

  // Forgets everything that depends on the entries: a new run.
  void forgetEntries() {
    forgetRegions();
    grid.clear();
  }

  // Where a new inner box size starts its search: a box that holds a smaller
  // one has room only where the smaller one has, so no lower than any of
  // theirs (a new size would otherwise search again from the sheet's bottom).
  ClipperLib::cInt firstInnerFloor(const InnerBox& inner, const GridBox& band) const {
    ClipperLib::cInt floor = band.minY;
    for (const auto& [shape, known] : innerFloors)
      if (known.width <= inner.width && known.height <= inner.height) floor = std::max(floor, known.floor);
    return floor;
  }

  // The lowest height an inner box's corner may still take among the
  // entries: every place below lies strictly inside its region.
  ClipperLib::cInt innerFloor(const InnerBox& inner, const std::vector<Entry>& entries) {
    const auto in = static_cast<ClipperLib::cInt>(std::floor(sheet.margin * NEST_SCALE)) - 1;
    const GridBox band{in, in, gridStep(sheet.width) - in - inner.width,
                       gridStep(sheet.height) - in - inner.height};
    auto it = innerFloors.find(inner.shape);
    if (it == innerFloors.end())
      it = innerFloors
               .emplace(inner.shape, InnerFloor{inner.width, inner.height, firstInnerFloor(inner, band)})
               .first;
    ClipperLib::cInt& floor = it->second.floor;
    const ClipperLib::cInt height = windowHeightOf(inner.height, sheet);
    const ShapeRef shape{inner.shape, 0};
    while (floor <= band.maxY) {
      const ClipperLib::cInt k = floorDiv(floor, height);
      const ClipperLib::cInt hi = std::min((k + 1) * height, band.maxY);
      const bool top = hi == band.maxY;
      if (sheet.cell &&
          windowClosed(innerSolid(inner), entries, {band.minX, floor, band.maxX, top ? hi : hi - 1})) {
        floor = top ? band.maxY + 1 : hi;
        continue;
      }
      const ForbiddenRegion& region =
          regionIn(innerRegions[{inner.shape, 0}], shape, inner.height, entries, floor, hi);
      for (const Candidate& c : freeCandidates({band.minX, floor, band.maxX, hi}, region)) {
        if (!top && c.at.Y >= hi) break;
        if (!mayBeFree(c, region)) continue;
        return floor = c.at.Y;
      }
      floor = top ? band.maxY + 1 : hi;
    }
    return floor;
  }

  void chargeSlits(ForbiddenRegion& r) {
    const SlitIndex::Steps steps = r.slits.takeSteps();
    work += SLIT_WORK_PER_EDGE * steps.filed + SLIT_WORK_PER_READ * steps.read;
  }

  // The region for heights lo..hi of the window whose top is hi. Below the
  // search's own floor nothing is asked, so no-fit polygons ending there stay out.
  ForbiddenRegion& regionIn(ForbiddenRegion& r, ShapeRef moving, ClipperLib::cInt movingHeight,
                            const std::vector<Entry>& entries, ClipperLib::cInt lo, ClipperLib::cInt hi) {
    // Kept while it answers for the same window from as low: later parts of
    // the shape mostly search where the last one went, and floors only rise.
    chargeSlits(r);
    if (r.hi != hi || r.lo > lo) {
      r = ForbiddenRegion{};
      r.lo = lo;
      r.hi = hi;
    }
    lo = r.lo;
    const GridBox reach = freeSheetOf(sheet);
    const GridBox clip{2 * reach.minX, lo - 1, 2 * reach.maxX, hi + 1};
    std::vector<GridPaths> fresh;
    double freshVertices = 0;
    for (size_t i = r.covered; i < entries.size(); ++i) {
      const GridBox& b = entries[i].coarseBox;
      if (b.maxY < lo || b.minY - movingHeight > hi) continue;
      fresh.push_back(nfps.get(entries[i].coarseNetShape, cornerOf(b), moving));
      freshVertices += vertexCount(fresh.back());
    }
    r.covered = entries.size();
    if (!fresh.empty()) work += freshVertices + vertexCount(r.blocked);
    r.add(std::move(fresh), clip);
    chargeSlits(r);
    return r;
  }
};

// The placer's overlap test: the exact test, skipped where the outlines
// plainly keep apart or plainly cross. A strict crossing blocks even where
// the shared area is below the checks' tolerance, so the placer errs apart. `first` is asked first (the entry
// that blocked last). Counts into `work` what it looked at: a box per entry,
// the vertices of both outlines per neighbour tested, an area per touching one.
bool overlapsAny(const GridPaths& polys, const GridBox& box, const std::vector<Entry>& entries, size_t skip,
                 double& work, size_t* first = nullptr) {
  const double ownVertices = vertexCount(polys);
  double boxes = 0, vertices = 0, areas = 0;
  auto blocks = [&](size_t i) {
    const Entry& e = entries[i];
    ++boxes;
    if (i == skip || !boxesOverlap(box, e.netBox)) return false;
    vertices += ownVertices + vertexCount(e.net);
    switch (contactOf(polys, box, e.net, e.netBox)) {
      case Contact::Apart:
        return false;
      case Contact::Crossing:
        return true;
      case Contact::Unknown:
        break;
    }
    ++areas;
    return polysOverlap(polys, box, e.net, e.netBox);
  };
  const auto blocked = [&] {
    if (first && *first < entries.size() && blocks(*first)) return true;
    for (size_t i = 0; i < entries.size(); ++i)
      if ((!first || i != *first) && blocks(i)) {
        if (first) *first = i;
        return true;
      }
    return false;
  }();
  work += EXACT_WORK_PER_BOX * boxes + EXACT_WORK_PER_VERTEX * vertices + EXACT_WORK_PER_AREA * areas;
  return blocked;
}

// The height an angle choice compares: of the gap box's bottom or top, or of
// the area centre; for a pose, over its gap box's bottom.
ClipperLib::cInt heightOf(const Entry& e, AngleChoice choice) {
  switch (choice) {
    case AngleChoice::LowestTop:
      return e.gapBox.maxY;
    case AngleChoice::LowestMiddle:
      return e.gapBox.minY + e.middle;
    case AngleChoice::LowestBottom:
      break;
  }
  return e.gapBox.minY;
}

ClipperLib::cInt heightOf(const Pose& p, AngleChoice choice) {
  switch (choice) {
    case AngleChoice::LowestTop:
      return p.gapBox.maxY - p.gapBox.minY;
    case AngleChoice::LowestMiddle:
      return p.middle;
    case AngleChoice::LowestBottom:
      break;
  }
  return 0;
}

struct Position {
  Entry entry;
  double angle;
};

// Far inside the range where a double holds a grid coordinate to well under
// half a unit, so a turned point plus a whole shift rounds to exactly that.
constexpr ClipperLib::cInt SHIFT_EXACT_LIMIT = 1'000'000'000'000;

bool withinShiftLimit(const GridBox& b, const GridPoint& t) {
  const auto small = [](ClipperLib::cInt v) { return v > -SHIFT_EXACT_LIMIT && v < SHIFT_EXACT_LIMIT; };
  return small(b.minX + t.X) && small(b.maxX + t.X) && small(b.minY + t.Y) && small(b.maxY + t.Y) &&
         small(b.minX) && small(b.maxX) && small(b.minY) && small(b.maxY);
}

// `own` placed at `placed`: where the pose lies on whole grid units and the
// shift is a whole number of them, the outline at the origin shifted (the
// same points placePolys gives, without turning and rounding each again).
GridPaths placedOutline(const GridPaths& own, const std::optional<GridPaths>& atOrigin, const Pose& pose,
                        const PartTransform& placed, const GridPoint& t) {
  const bool samePose = placed.angle == pose.origin.angle && placed.mirrorX == pose.origin.mirrorX &&
                        placed.mirrorY == pose.origin.mirrorY;
  const bool wholeShift = static_cast<double>(t.X) / NEST_SCALE == placed.dx &&
                          static_cast<double>(t.Y) / NEST_SCALE == placed.dy;
  if (atOrigin && samePose && wholeShift && withinShiftLimit(pose.gapBox, t))
    return shiftPolys(*atOrigin, t.X, t.Y);
  return placePolys(own, placed);
}

// The entry for the moving part placed so, if the exact tests allow it there.
std::optional<Entry> entryPlaced(const Moving& mv, const Pose& pose, const PartTransform& placed,
                                 const Band& band, const std::vector<Entry>& entries, double& work) {
  const GridPoint t{gridStep(placed.dx), gridStep(placed.dy)};
  Entry e;
  e.gap = placedOutline(mv.ownGap, pose.gapAtOrigin, pose, placed, t);
  e.gapBox = geometry::gridBox(e.gap);
  work += PLACE_WORK_PER_VERTEX * vertexCount(e.gap);
  if (!band.holds(e.gapBox) || overlapsAny(e.gap, e.gapBox, entries, entries.size(), work))
    return std::nullopt;
  e.id = mv.item->part;
  e.item = mv.item;
  e.net = placedOutline(mv.item->polys, pose.netAtOrigin, pose, placed, t);
  e.netBox = geometry::gridBox(e.net);
  e.coarseNet = shiftPolys(pose.coarseNet, t.X, t.Y);
  e.coarseBox = geometry::gridBox(e.coarseNet);
  e.coarseOffset = {e.coarseBox.minX - e.gapBox.minX, e.coarseBox.minY - e.gapBox.minY};
  e.coarseNetShape = pose.coarseNetShape;
  e.transform = placed;
  e.middle = pose.middle;
  return e;
}

// The same with its coarse outline's corner at `corner`.
std::optional<Entry> entryAt(const Moving& mv, double angle, const Pose& pose, const GridPoint& corner,
                             const Band& band, const std::vector<Entry>& entries, double& work) {
  const GridPoint t{corner.X - pose.coarseCorner.X, corner.Y - pose.coarseCorner.Y};
  return entryPlaced(mv, pose, {angle, mv.mirrorX, mv.mirrorY, t.X / NEST_SCALE, t.Y / NEST_SCALE}, band,
                     entries, work);
}

ClipperLib::cInt settleRise(const Pose& p) {
  return static_cast<ClipperLib::cInt>(SETTLE_RISE * static_cast<double>(p.coarseHeight));
}

// How far beside the lowest place others are weighed. A place across the
// sheet may leave a gap just one part wide. Parts kept apart by a spacing
// have coarse, grown no-fit polygons, and where two of them nearly meet the
// union shows no room there at all, so places stay beside the lowest. Parts
// that touch have their own outlines' no-fit polygons, and such a gap shows
// as a slit between two of them: any place counts.
ClipperLib::cInt settleShift(const Pose& p, double spacing) {
  if (spacing == 0) return std::numeric_limits<ClipperLib::cInt>::max();
  return static_cast<ClipperLib::cInt>(SETTLE_RISE * static_cast<double>(p.gapBox.maxX - p.gapBox.minX));
}

// The height a choice compares, less what the place's contact is worth.
double snugHeight(const Entry& e, AngleChoice choice) {
  return static_cast<double>(heightOf(e, choice)) - CONTACT_WORTH * e.contact;
}

// Among the places that pass the exact tests within `rise` above the lowest
// one and `reachX` beside it, the snuggest: the lowest once its contact with
// the placed parts and the sheet's edges is counted. A few places at most
// are weighed, so it stays cheap.
struct Settling {
  const Pose& pose;
  const Band& band;
  const std::vector<Entry>& entries;
  double& work;
  AngleChoice choice;
  ClipperLib::cInt rise, reachX;
  std::optional<Entry> best{};
  GridPoint lowest{}, bestAt{};
  ClipperLib::cInt usedTop = 0;  // of the entries
  bool weighed = false;          // whether best's contact is known
  int offered = 0;

  // Whether no place from `at` on is weighed any more.
  bool past(const GridPoint& at) const { return at.Y > lowest.Y + rise || offered >= SETTLE_PLACES; }
  bool near(const GridPoint& at) const { return !best || std::llabs(at.X - lowest.X) <= reachX; }

  // Whether the search may stop here.
  bool offer(Entry e, const GridPoint& at) {
    ++offered;
    if (!best) {
      best = std::move(e);
      lowest = bestAt = at;
      for (const Entry& p : entries) usedTop = std::max(usedTop, p.netBox.maxY);
      return rise == 0 || offered >= SETTLE_PLACES;
    }
    // Never a place that makes the used part of the sheet longer than the best does.
    if (std::max(usedTop, e.netBox.maxY) > std::max(usedTop, best->netBox.maxY))
      return offered >= SETTLE_PLACES;
    weigh();
    e.contact = contactAt(at) / pose.touchReach;
    if (snugHeight(e, choice) < snugHeight(*best, choice)) {
      best = std::move(e);
      bestAt = at;
    }
    return offered >= SETTLE_PLACES;
  }

  // The lowest place alone is weighed too, so that angles compare alike.
  Entry take() {
    if (rise > 0) weigh();
    return std::move(*best);
  }

  void weigh() {
    if (!weighed) best->contact = contactAt(bestAt) / pose.touchReach;
    weighed = true;
  }

  double contactAt(const GridPoint& at) {
    const GridPaths grown = shiftPolys(pose.reach, at.X - pose.coarseCorner.X, at.Y - pose.coarseCorner.Y);
    const GridBox box = geometry::gridBox(grown);
    std::vector<const GridPaths*> around;
    work += vertexCount(grown);
    for (const Entry& p : entries)
      if (boxesOverlap(box, p.coarseBox)) {
        around.push_back(&p.coarseNet);
        work += vertexCount(p.coarseNet);
      }
    const GridBox inside{static_cast<ClipperLib::cInt>(std::ceil(band.minX)),
                         static_cast<ClipperLib::cInt>(std::ceil(band.minY)),
                         static_cast<ClipperLib::cInt>(std::floor(band.maxX)),
                         static_cast<ClipperLib::cInt>(std::floor(band.maxY))};
    return contactArea(grown, around, inside);
  }
};

// Where the pose's coarse outline's corner may go with the part inside the
// band: the frame candidates and no-fit polygons are read in. None where
// the part is wider or taller than the sheet.
std::optional<GridBox> cornerBandOf(const Pose& pose, const Band& band, const Sheet& s) {
  const GridBox& g0 = pose.gapBox;
  if ((g0.maxX - g0.minX) / NEST_SCALE > s.width - 2 * s.margin + 1e-6 ||
      (g0.maxY - g0.minY) / NEST_SCALE > s.height - 2 * s.margin + 1e-6)
    return std::nullopt;
  const GridPoint c = pose.coarseCorner;
  const GridBox corners{static_cast<ClipperLib::cInt>(std::ceil(band.minX - g0.minX)) + c.X,
                        static_cast<ClipperLib::cInt>(std::ceil(band.minY - g0.minY)) + c.Y,
                        static_cast<ClipperLib::cInt>(std::floor(band.maxX - g0.maxX)) + c.X,
                        static_cast<ClipperLib::cInt>(std::floor(band.maxY - g0.maxY)) + c.Y};
  if (corners.minX > corners.maxX || corners.minY > corners.maxY) return std::nullopt;
  return corners;
}

// The snuggest of the few lowest candidates that pass the exact test at this
// angle, if any; the lowest one alone where the angle is chosen by the lowest
// top, so passes differ in kind and the search keeps the better. The search
// starts where this shape last found a place and ends where a place could no
// longer beat `rival` (the best of the angles tried before).
std::optional<Entry> placeAtAngle(const Moving& mv, double angle, Run& run, const Sheet& s,
                                  PlacementMemo& memo, const Entry* rival, AngleChoice choice) {
  const Pose& pose = memo.pose(mv, angle);
  const GridBox& g0 = pose.gapBox;
  const Band band = bandOf(s, *mv.item);
  const std::optional<GridBox> corners = cornerBandOf(pose, band, s);
  if (!corners) return std::nullopt;
  const GridBox& cornerBand = *corners;
  const GridPoint c = pose.coarseCorner;
  // Later searches of the same shape start where it last went.
  ClipperLib::cInt& floor =
      memo.floors
          .try_emplace({pose.coarseGapShape.id, pose.coarseGapShape.turns, cornerBand.minX, cornerBand.minY,
                        cornerBand.maxX, cornerBand.maxY},
                       cornerBand.minY)
          .first->second;
  // Where the inner box finds no room, the shape finds none either.
  if (pose.inner) floor = std::max(floor, memo.innerFloor(*pose.inner, run.entries) - pose.inner->corner.Y);
  if (floor > cornerBand.maxY) return std::nullopt;
  // A corner higher than this puts the part's bottom (or top) above the
  // rival's; a grid unit of slack covers the rounding of the placed outline.
  ClipperLib::cInt last = cornerBand.maxY;
  // A place a little higher may still win by its contact.
  const ClipperLib::cInt rise = choice == AngleChoice::LowestTop ? 0 : settleRise(pose);
  if (rival) {
    const ClipperLib::cInt y = heightOf(*rival, choice) - (heightOf(pose, choice) + g0.minY);
    last = std::min(last, y + c.Y + 2 + rise);
  }
  Settling settle{
      pose, band, run.entries, memo.work, choice, rise, settleShift(pose, spacingOf(s, *mv.item))};
  // Windows of fixed heights moving up the sheet from the shape's floor.
  // Within a window the region is exact; a window's top line belongs to the
  // next one, so each candidate is looked at in one window only.
  const ClipperLib::cInt height = windowHeightOf(pose.coarseHeight, s);
  for (ClipperLib::cInt k = floorDiv(std::max(floor, cornerBand.minY), height);; ++k) {
    const ClipperLib::cInt lo = std::max({floor, cornerBand.minY, k * height});
    const ClipperLib::cInt hi = std::min((k + 1) * height, cornerBand.maxY);
    const bool top = hi == cornerBand.maxY;
    // Everything below lo was tried and refused; more parts only refuse more.
    if (lo > last) {
      floor = lo;
      return std::nullopt;
    }
    if (memo.windowClosed(pose.solid, run.entries,
                          {cornerBand.minX, lo, cornerBand.maxX, top ? hi : hi - 1})) {
      if (top) break;
      continue;
    }
    const ForbiddenRegion& region = memo.region(pose, run.entries, lo, hi);
    // The lowest, then leftmost free point is a corner of the free space, so
    // its corners are the only candidates needed.
    for (const Candidate& candidate : freeCandidates({cornerBand.minX, lo, cornerBand.maxX, hi}, region)) {
      if (!top && candidate.at.Y >= hi) break;
      if (settle.best && settle.past(candidate.at)) return settle.take();
      if (candidate.at.Y > last) {
        if (settle.best) return settle.take();
        floor = candidate.at.Y;
        return std::nullopt;
      }
      if (!settle.near(candidate.at)) continue;
      if (!mayBeFree(candidate, region)) continue;
      if (std::optional<Entry> e = entryAt(mv, angle, pose, candidate.at, band, run.entries, memo.work)) {
        if (!settle.best) floor = candidate.at.Y;
        if (settle.offer(std::move(*e), candidate.at)) return settle.take();
      }
    }
    if (settle.best || top) break;
  }
  if (settle.best) return settle.take();
  floor = cornerBand.maxY + 1;
  return std::nullopt;
}

// What the lanes of one request share: the stop, and which of them tells
// the caller how far it has come: the lowest still running, so reports (and
// with them the caller's chance to stop) go on until the last lane ends,
// also where the lanes run one after another.
class LaneSignals {
 public:
  explicit LaneSignals(size_t lanes) : finished_(lanes, false) {}
  std::atomic<bool> stop{false};
  bool reports(size_t lane) const { return lane == reporting_; }
  void finished(size_t lane) {
    const std::lock_guard<std::mutex> lock(mutex);
    finished_[lane] = true;
    size_t next = reporting_;
    while (next < finished_.size() && finished_[next]) ++next;
    reporting_ = next;
  }
  std::mutex mutex;  // held while the caller is told

 private:
  std::atomic<size_t> reporting_{0};
  std::vector<bool> finished_;
};

// Progress reports and the stop request of one lane, shared by its passes
// running side by side.
class Control {
 public:
  Control(const NestOptions& o, int total, int passes, LaneSignals& lanes, size_t lane)
      : progress_(o.progress), total_(total), passes_(passes), lanes_(lanes), lane_(lane) {}
  // Tells the caller; false once it asked to stop.
  bool placed(int count, int pass) {
    if (lanes_.stop) return false;
    if (!progress_ || !lanes_.reports(lane_)) return true;
    const std::lock_guard<std::mutex> lock(lanes_.mutex);
    if (!lanes_.stop && !progress_({count, total_, pass + 1, passes_})) lanes_.stop = true;
    return !lanes_.stop;
  }
  bool stopped() const { return lanes_.stop; }

 private:
  const std::function<bool(const NestProgress&)>& progress_;
  int total_, passes_;
  LaneSignals& lanes_;
  size_t lane_;  // position among the lanes run
};

// Lower bottom (or top, or area centre) less the contact's worth, then further left.
bool placedBetter(const Entry& e, const Entry& best, AngleChoice choice) {
  const double a = snugHeight(e, choice), b = snugHeight(best, choice);
  return a < b || (a == b && e.gapBox.minX < best.gapBox.minX);
}

// The best of the part's places at `angles` by `choice`.
std::optional<Entry> bestPlace(const Moving& mv, const std::vector<double>& angles, Run& run, const Sheet& s,
                               PlacementMemo& memo, AngleChoice choice) {
  std::optional<Entry> best;
  for (double angle : angles) {
    std::optional<Entry> e = placeAtAngle(mv, angle, run, s, memo, best ? &*best : nullptr, choice);
    if (e && (!best || placedBetter(*e, *best, choice))) best = std::move(e);
  }
  return best;
}

// The part as it moves, mirrored as the layout has it.
Moving movingOf(const PackItem* item, const NestingLayout& layout, PlacementMemo& memo) {
  const PartTransform& current = layout.part(item->part)->transform;
  return Moving{item, memo.ownGap(item), current.mirrorX, current.mirrorY};
}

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

// How a partner's tightest place is measured: by the box round both parts,
// where it must save enough on their boxes side by side, or by their convex
// hull, where the cluster is judged after.
enum class Snug { Box, Hull };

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

struct EntryPair {
  Entry first, twin;
};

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

// The clusters kept before the passes, shared by them all: the memos know
// their outlines by address, so none moves once the table is made.
struct ClusterTable {
  std::vector<PairShape> shapes;
  std::vector<std::vector<ClusterOption>> options;  // by kind
  std::vector<std::vector<size_t>> byKind;          // items, by position
};

// Clusters by the box round both parts, and by their hull: passes choose.
using ClusterTables = std::array<ClusterTable, CLUSTER_MEASURES>;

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

struct ClusterPlaced {
  const PackItem* partner;
  Entry own, other;
};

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

// Where a packing run stood at the top of one step of its loop: enough to
// take the run up again there from what it packed, as entries, parked parts,
// pockets and their occupants only grow while it packs.
struct Checkpoint {
  size_t step = 0;  // index into the pass's order
  size_t entries = 0, unplaced = 0, approx = 0;
  std::vector<size_t> occupants;  // per pocket
};

// A packed run before compaction and its checkpoints: a later pass that
// keeps the first parts of this one's order, angles and choices places them
// the same way, so it starts from the last checkpoint before they differ.
struct Trail {
  NestPass pass;
  Run packed;
  std::vector<Checkpoint> checkpoints;
};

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
bool slidDownAndLeft(Shift shift, Leap leap) {
  bool moved = false;
  for (double step : COMPACTION_STEPS) {
    for (const auto& [ox, oy] : {std::pair{0.0, -step}, std::pair{-step, 0.0}}) {
      if (!shift(ox, oy)) continue;
      moved = true;
      leap(ox, oy);
      while (shift(ox, oy)) {
      }
    }
  }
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
             size_t still = 0) {
  constexpr size_t UNSETTLED = SIZE_MAX;
  std::vector<Move> moves;
  std::vector<size_t> settledAt(run.entries.size(), UNSETTLED);
  std::vector<size_t> blockers(run.entries.size(), SIZE_MAX);
  for (int pass = 0; pass < COMPACTION_PASSES; ++pass) {
    bool moved = false;
    for (size_t k = run.entries.size(); k-- > still;) {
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
          [&](double ox, double oy) { leap(run.entries, k, ox, oy, band, memo.work); });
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
            [](double, double) {});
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

// The finished run as the ragged end's search sees it: a try copies the
// run without the parts taken out and places them again as a pass would,
// searching from the bottom, so they may also fill room left lower down.
// The cell grid follows the kept run: a try empties the parts it takes out
// and fills them again after, as refilling it whole costs more than a try.
class RunRepacking final : public Repacking {
 public:
  RunRepacking(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo, Control& control,
               int pass)
      : run_(run), s_(s), layout_(layout), memo_(memo), control_(control), pass_(pass) {
    memo_.forgetEntries();
    memo_.syncGrid(run_.entries);
  }

  std::vector<GridBox> boxes() const override { return boxesOf(run_); }

  std::optional<std::vector<GridBox>> repack(const std::vector<Again>& again, AngleChoice choice,
                                             ClipperLib::cInt limit) override {
    tried_.reset();
    out_.assign(run_.entries.size(), false);
    for (const Again& a : again) out_[a.part] = true;
    Run t;
    t.unplaced = run_.unplaced;
    t.approx = run_.approx;
    for (size_t i = 0; i < run_.entries.size(); ++i)
      if (!out_[i]) t.entries.push_back(run_.entries[i]);
    kept_ = t.entries.size();
    memo_.forgetRegions();
    for (const Again& a : again) emptyCells(run_.entries[a.part]);
    memo_.grid.covered = kept_;
    const bool placed = placeAgain(t, again, choice, limit);
    // Back to the kept run's cells.
    for (size_t i = kept_; i < std::min(memo_.grid.covered, t.entries.size()); ++i) emptyCells(t.entries[i]);
    for (const Again& a : again) fillCells(run_.entries[a.part]);
    memo_.grid.covered = run_.entries.size();
    if (!placed) return std::nullopt;
    t.usedHeight = usedHeightOf(t.entries);
    tried_ = std::move(t);
    return boxesOf(*tried_);
  }

  void keep() override {
    for (size_t i = 0; i < run_.entries.size(); ++i)
      if (out_[i]) emptyCells(run_.entries[i]);
    for (size_t i = kept_; i < tried_->entries.size(); ++i) fillCells(tried_->entries[i]);
    run_ = std::move(*tried_);
    tried_.reset();
  }

  double work() const override { return memo_.work; }

  bool stopped() override { return !control_.placed(static_cast<int>(run_.entries.size()), pass_); }

 private:
  static std::vector<GridBox> boxesOf(const Run& run) {
    std::vector<GridBox> out;
    for (const Entry& e : run.entries) out.push_back(e.netBox);
    return out;
  }

  void emptyCells(const Entry& e) {
    if (s_.cell) memo_.grid.empty(e.coarseNet);
  }
  void fillCells(const Entry& e) {
    if (s_.cell) memo_.grid.fill(e.coarseNet);
  }

  // Each part of `again` at its best place by `choice`, with its top no higher than `limit`.
  bool placeAgain(Run& t, const std::vector<Again>& again, AngleChoice choice, int64_t limit) {
    for (const Again& a : again) {
      const std::vector<double> angles =
          a.angle < 0 ? s_.rotations
                      : std::vector<double>{s_.rotations[static_cast<size_t>(a.angle) % s_.rotations.size()]};
      std::optional<Entry> best =
          bestPlace(movingOf(run_.entries[a.part].item, layout_, memo_), angles, t, s_, memo_, choice);
      if (!best || best->netBox.maxY > limit) return false;
      t.entries.push_back(std::move(*best));
    }
    return true;
  }

  Run& run_;
  const Sheet& s_;
  const NestingLayout& layout_;
  PlacementMemo& memo_;
  Control& control_;
  int pass_;
  std::optional<Run> tried_;
  std::vector<bool> out_;  // of the last try: the kept run's entries it took out
  size_t kept_ = 0;        // entries of the last try that stayed where they were
};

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

// One pass: its packing run and, unless it already lost, its compaction and
// its top lowered, so passes compare by the length they end with: a pass
// that only loses before its top is lowered is not dropped for it.
// `kept` is false when it lost or was stopped.
struct PassOutcome {
  Run run;
  bool kept = false;
  std::shared_ptr<const Trail> trail;  // of a kept pass
};

PassOutcome passRun(const NestPass& pass, int index, const NestingLayout& layout, const Sheet& s,
                    PlacementMemo& memo, Control& control, size_t fewestUnplaced, const PartKinds& kinds,
                    const ClusterTables& clusters, const Trail* parent, double giveUpAbove) {
  auto trail = std::make_shared<Trail>();
  PassOutcome out;
  out.run =
      packingRun(pass, index, layout, s, memo, control, kinds, clusters, parent, trail.get(), giveUpAbove);
  // Compaction never changes how many parts fit: a run with more parked
  // parts than the best of the generations before loses either way.
  if (!control.stopped() && !out.run.gaveUp && out.run.unplaced.size() <= fewestUnplaced) {
    trail->pass = pass;
    trail->packed = out.run;
    out.trail = std::move(trail);
    compact(out.run, s, itemsOfEntries(out.run), memo);
    lowerTheTop(out.run, s, layout, memo);
    out.kept = true;
  }
  out.run.work = memo.work;
  return out;
}

// How many passes may run: all of them with a count given, else while the
// work so far and one more pass of average work fit the budget, and the
// search still finds shorter layouts.
struct PassPlan {
  int count;
  double budget;  // placement work; unbounded with a count given
  bool endsWhenStale = false;
  double repack = 0;   // for the ragged end's search, with what the passes leave
  double squeeze = 0;  // for squeezing the best layout shorter, after
};

// Runs work(0) to work(count - 1) side by side, work(0) on this thread;
// where no thread can be had, the rest run here in turn. A throw is kept
// until every thread is joined, then the lowest one's rethrown: one that
// left a thread would end the process.
template <typename Work>
void sideBySide(int count, Work&& work) {
  std::vector<std::exception_ptr> thrown(static_cast<size_t>(std::max(count, 0)));
  const auto kept = [&](int k) {
    try {
      work(k);
    } catch (...) {
      thrown[static_cast<size_t>(k)] = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int k = 1; k < count; ++k) pool.emplace_back(kept, k);
  } catch (const std::system_error&) {
    for (int k = static_cast<int>(pool.size()) + 1; k < count; ++k) kept(k);
  }
  if (count > 0) kept(0);
  for (auto& t : pool) t.join();
  for (const auto& e : thrown)
    if (e) std::rethrow_exception(e);
}

// Passes run in waves, one per thread slot, each slot with its memo. After a
// wave the passes are taken in order while the plan allows them; the rest of
// the wave is dropped. Past the plain passes they come in generations, each
// a fresh pass and passes changing the held one, and a wave never spans two.
// Every decision reads only the work and layouts of earlier passes and ties
// go to the earlier pass, so the answer is the same for any number of threads.
constexpr int GENERATION = 8;
// The held pass also moves to a generation's best up to this share longer
// than itself: the way off a level stretch often leads over a slightly
// longer layout first. The share shrinks with the generations (half of it
// after GENERATIONS_PER_SHRINK, a third after twice as many), not with the
// budget, so a larger budget runs the same passes and more.
constexpr double LONGER_ACCEPTED = 0.03;
constexpr int GENERATIONS_PER_SHRINK = 4;

// The share longer than the held pass that the best of generation `g` may be.
double longerAccepted(int g) {
  return LONGER_ACCEPTED / (1 + static_cast<double>(g) / GENERATIONS_PER_SHRINK);
}

// A pass changing the held one stops packing once its parts already reach
// this share past the longest layout its generation could still move to:
// compaction and a lowered top seldom win that much back, and the work it
// saves runs more passes.
constexpr double GIVE_UP_PAST = 0.03;

// The used length past which pass `index` stops packing, in mm: none for the
// plain passes, nor while the held pass leaves parts parked, since a longer
// layout that parks fewer wins.
double giveUpHeight(size_t heldUnplaced, double heldHeight, int index, int plainCount) {
  if (index < plainCount || heldUnplaced != 0) return std::numeric_limits<double>::infinity();
  return heldHeight * (1 + longerAccepted((index - plainCount) / GENERATION)) * (1 + GIVE_UP_PAST);
}

// What one lane of a search runs: its index, which shifts every draw it
// makes, and the threads its passes may take.
struct Lane {
  int index = 0;
  int threads = 1;
};

// Lane k's draws: numbers of the fixed sequences shifted by k steps; a
// step is more than the passes a lane may run, so no two lanes draw the
// same passes.
constexpr int LANE_PASS_SEED_STEP = 1000003;
static_assert(LANE_PASS_SEED_STEP > MAX_PASSES && LANE_PASS_SEED_STEP > MAX_BUDGET_PASSES);
constexpr uint64_t LANE_SEED_STEP = 0x9E3779B97F4A7C15ULL;

// Past the plain passes, passes that change the held one trade places of
// parts of different kinds or turn them, so the fewer the kinds, the sooner
// the changes worth trying run out: the search ends after a generation's
// worth of passes per kind (up to STALE_PASSES_MOST) in a row brought no
// shorter layout.
constexpr int STALE_PASSES_MOST = 64;

bool samePass(const NestPass& a, const NestPass& b) {
  return a.order == b.order && a.choice == b.choice && a.pairing == b.pairing && a.angles == b.angles &&
         a.clusters == b.clusters;
}

int kindCountOf(const PartKinds& kinds) {
  return kinds.kinds.empty() ? 1 : *std::max_element(kinds.kinds.begin(), kinds.kinds.end()) + 1;
}

int stalePassesOf(const PartKinds& kinds) {
  return std::min(STALE_PASSES_MOST, GENERATION * kindCountOf(kinds));
}

// The ragged end's search, likewise: a try takes out parts at the top and
// places them again, so with few kinds the orders worth trying run out too.
constexpr int STALE_TRIES_PER_KIND = 16;

int staleTriesOf(const PartKinds& kinds) { return STALE_TRIES_PER_KIND * kindCountOf(kinds); }

ClipperLib::cInt topOf(const Run& run) {
  ClipperLib::cInt top = 0;
  for (const Entry& e : run.entries) top = std::max(top, e.netBox.maxY);
  return top;
}

// The lowest top the used length may have: the tallest part, at its
// flattest allowed angle, on the sheet's lowest line.
ClipperLib::cInt lowestTopOf(const std::vector<PackItem>& items, const NestingLayout& layout, const Sheet& s,
                             PlacementMemo& memo) {
  ClipperLib::cInt out = 0;
  for (const PackItem& item : items) {
    const Moving mv = movingOf(&item, layout, memo);
    const auto bottom = static_cast<ClipperLib::cInt>(std::ceil(bandOf(s, item).minY));
    ClipperLib::cInt least = std::numeric_limits<ClipperLib::cInt>::max();
    for (const double angle : s.rotations) {
      const Pose& pose = memo.pose(mv, angle);
      const GridBox net =
          geometry::gridBox(pose.netAtOrigin ? *pose.netAtOrigin : placePolys(item.polys, pose.origin));
      least = std::min(least, bottom + net.maxY - pose.gapBox.minY);
    }
    out = std::max(out, least);
  }
  return out;
}

std::optional<Run> bestOfPasses(const std::vector<PackItem>& items, const PassPlan& plan,
                                const NestingLayout& layout, const Sheet& s, Control& control,
                                const Lane& lane, SharedNoFits& sharedNoFits, int& passesRun) {
  const PartKinds kinds = partKindsOf(items);
  const ClusterTables clusters = clusterTablesOf(items, kinds, layout, s);
  const std::vector<NestPass> plain = withClusterPasses(plainPasses(items, lane.index), clusters);
  const int total = plan.count;
  const int slots = std::max(1, std::min(lane.threads, total));
  const int angleCount = static_cast<int>(s.rotations.size());
  const int seedShift = lane.index * LANE_PASS_SEED_STEP;
  const uint64_t finishSeedShift = static_cast<uint64_t>(lane.index) * LANE_SEED_STEP;
  // Passes side by side meet mostly the same pairs of shapes.
  std::vector<PlacementMemo> memos;
  for (int k = 0; k < slots; ++k) memos.emplace_back(s);
  for (PlacementMemo& memo : memos) memo.nfps.share(&sharedNoFits);
  std::optional<Run> best;
  size_t bestMemo = 0;  // the memo that packed it: every memo knows the same shapes
  // The pass the next generation changes: the best of the plain ones, then
  // the best of each generation no longer than it, or longer by less than
  // the share accepted, so the search also moves along a level stretch and
  // over small rises.
  struct Held {
    NestPass pass;
    size_t unplaced = SIZE_MAX;
    double height = 0;
    std::shared_ptr<const Trail> trail{};  // where its changes may start from
  } current{plain[0]}, generationBest{plain[0]};
  // Fewer parked parts, then a lower top; nothing held yet is longest.
  const auto shorter = [](const Held& a, const Held& b) {
    if (a.unplaced != b.unplaced) return a.unplaced < b.unplaced;
    return a.height < b.height - 1e-6;
  };
  const auto acceptedLonger = [](const Held& a, const Held& held, int generation) {
    return a.unplaced == held.unplaced && a.height <= held.height * (1 + longerAccepted(generation));
  };
  double spent = 0;
  // The search ends once as many passes as the part kinds allow bring no
  // shorter layout, or one reaches the floor no layout goes below.
  const int staleLimit = stalePassesOf(kinds);
  const ClipperLib::cInt floorTop = lowestTopOf(items, layout, s, memos[0]);
  const auto atFloor = [floorTop](const std::optional<Run>& run) {
    return run && run->unplaced.empty() && topOf(*run) <= floorTop + 1;
  };
  int lastShorter = 0;
  bool ended = false;
  // A plain pass the same as an earlier one (orders of equal parts agree)
  // packs the same layout at the same work: it takes that one's outcome.
  std::vector<int> plainTwins(plain.size(), -1);
  std::vector<bool> plainHasTwins(plain.size(), false);
  for (size_t i = 0; i < plain.size(); ++i)
    for (size_t j = 0; j < i && plainTwins[i] < 0; ++j)
      if (samePass(plain[i], plain[j])) {
        plainTwins[i] = static_cast<int>(j);
        plainHasTwins[j] = true;
      }
  // With the memo that packed it, which knows its shapes by their ids.
  std::map<int, std::pair<PassOutcome, size_t>> plainOutcomes;
  // Fewest parked parts of the generations before this one: whether a pass is
  // compacted (and so its work) must not depend on the passes beside it.
  size_t fewestBefore = SIZE_MAX;
  int next = 0;
  bool done = false;
  const auto plainCount = static_cast<int>(plain.size());
  // Whether the plan refuses pass `index` after passes that did `work`.
  const auto refused = [&plan](int index, double work) {
    return index >= 2 && work + work / index > plan.budget;
  };
  // How many passes from `next` the plan likely allows after `work`, each
  // taking the mean work of the passes so far.
  const auto likelyAllowed = [&refused](int next, double work) {
    const double mean = work / next;
    int k = 0;
    while (k < MAX_BUDGET_PASSES && !refused(next + k, work + k * mean)) ++k;
    return k;
  };
  while (!done && next < total && !control.stopped()) {
    const int generationEnd =
        next < plainCount ? plainCount : plainCount + ((next - plainCount) / GENERATION + 1) * GENERATION;
    int wave = std::min({slots, total - next, generationEnd - next});
    // Passes the plan would refuse even if those before them in the wave did
    // no work are not run: they would be dropped unseen.
    for (int k = 0; k < wave; ++k)
      if (refused(next + k, spent)) {
        wave = k;
        break;
      }
    if (wave == 0) break;
    // Nor are those it likely refuses once the ones before them in the wave
    // did the mean work so far: they wait for the next wave, which runs them
    // if the budget still allows. The first two, never refused, go alone, so
    // a large set whose budget holds two passes runs no more. Where a wave
    // ends changes no decision, only the work done in vain.
    wave = next < 2 ? std::min(wave, 2 - next) : std::max(1, std::min(wave, likelyAllowed(next, spent)));
    std::vector<NestPass> passes;
    for (int k = 0; k < wave; ++k) {
      const int index = next + k;
      if (index < plainCount)
        passes.push_back(plain[static_cast<size_t>(index)]);
      else if ((index - plainCount) % GENERATION == 0)
        passes.push_back(freshPass(plain, index + seedShift));
      else
        passes.push_back(changedPass(current.pass, index + seedShift, angleCount, kinds));
    }
    std::vector<PassOutcome> outcomes(static_cast<size_t>(wave));
    const double giveUpAbove = giveUpHeight(current.unplaced, current.height, next, plainCount);
    auto work = [&](int k) {
      const auto i = static_cast<size_t>(k);
      if (next + k < plainCount && plainTwins[static_cast<size_t>(next + k)] >= 0) return;
      const Trail* parent = next + k < plainCount ? nullptr : current.trail.get();
      outcomes[i] = passRun(passes[i], next + k, layout, s, memos[i], control, fewestBefore, kinds, clusters,
                            parent, giveUpAbove);
    };
    sideBySide(wave, work);
    if (control.stopped()) break;
    for (int k = 0; k < wave; ++k, ++next) {
      if (refused(next, spent)) {
        done = true;
        break;
      }
      PassOutcome& o = outcomes[static_cast<size_t>(k)];
      auto memoOf = static_cast<size_t>(k);
      if (next < plainCount) {
        const int twin = plainTwins[static_cast<size_t>(next)];
        if (twin >= 0) std::tie(o, memoOf) = plainOutcomes.at(twin);
        if (plainHasTwins[static_cast<size_t>(next)]) plainOutcomes.emplace(next, std::pair{o, memoOf});
      }
      spent += o.run.work;
      ++passesRun;
      // A pass dropped for more parked parts than a best found in this
      // same wave loses to that best, as it would have.
      if (o.kept) {
        const Held candidate{passes[static_cast<size_t>(k)], o.run.unplaced.size(), o.run.usedHeight,
                             o.trail};
        if (shorter(candidate, generationBest)) generationBest = candidate;
        if (!best || betterRun(o.run, *best)) {
          best = std::move(o.run);
          bestMemo = memoOf;
          lastShorter = next;
        }
      }
      const bool stale = next + 1 >= plainCount && next - lastShorter >= staleLimit;
      if (plan.endsWhenStale && (atFloor(best) || stale)) {
        done = ended = true;
        break;
      }
    }
    if (next == generationEnd) fewestBefore = best ? best->unplaced.size() : SIZE_MAX;
    if (next == generationEnd && generationBest.unplaced != SIZE_MAX) {
      const int generation = (next - plainCount) / GENERATION;
      if (!shorter(current, generationBest) || acceptedLonger(generationBest, current, generation))
        current = generationBest;
      generationBest = Held{plain[0]};
    }
  }
  if (control.stopped()) return std::nullopt;
  // Nothing goes below the floor.
  if (atFloor(best)) return best;
  // What the passes left of their share goes to the search too, unless they ended early.
  if (best && plan.repack > 0) {
    RunRepacking repacking(*best, s, layout, memos[bestMemo], control, std::max(0, passesRun - 1));
    repackRaggedEnd(repacking, plan.repack + (ended ? 0 : std::max(0.0, plan.budget - spent)),
                    RAGGED_END_SEED + finishSeedShift, staleTriesOf(kinds));
    if (control.stopped()) return std::nullopt;
    // Parts the search moved along a level stretch may have room down or left.
    compact(*best, s, itemsOfEntries(*best), memos[bestMemo]);
    best->usedHeight = usedHeightOf(best->entries);
  }
  if (best && best->unplaced.empty() && plan.squeeze > 0) {
    RunSqueezing squeezing(*best, s, layout, memos[bestMemo], control, std::max(0, passesRun - 1));
    if (squeezing.ready()) squeezing.run(plan.squeeze, SQUEEZE_SEED + finishSeedShift);
    if (control.stopped()) return std::nullopt;
  }
  return best;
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

// Sizes the grid cannot hold are refused before any work, with the sentence
// of a point beyond the range, not midway through a pass.
void requireOnGrid(std::initializer_list<double> sizes) {
  for (const double mm : sizes) gridStep(mm);
}

// Small sets squeeze whole; large ones their top, where the passes are few
// and the ragged end's search gets nothing; sets between squeeze nothing.
double squeezeShareOf(size_t partCount) {
  if (partCount <= SQUEEZE_MOST_PARTS) return SQUEEZE_SHARE;
  return partCount >= REPACK_MOST_PARTS ? SQUEEZE_TOP_SHARE : 0;
}

// A lane's share of the default budget where a request runs several: in
// separate engines they share the machine's memory and caches.
constexpr double LANE_BUDGET_SHARE = 0.85;

PassPlan passPlanOf(const NestOptions& o, size_t partCount, int laneCount) {
  if (o.passes) {
    const double p = *o.passes;
    if (!(p >= 1 && p <= MAX_PASSES && p == std::floor(p))) throw NestingError(PASSES_INVALID);
    return {static_cast<int>(p), std::numeric_limits<double>::infinity()};
  }
  const double ms =
      o.budgetMs.value_or(laneCount > 1 ? DEFAULT_BUDGET_MS * LANE_BUDGET_SHARE : DEFAULT_BUDGET_MS);
  if (!(ms >= 0 && ms <= MAX_BUDGET_MS)) throw NestingError(BUDGET_INVALID);
  const double work = ms * WORK_PER_MS;
  const double squeezeShare = squeezeShareOf(partCount);
  if (partCount >= REPACK_MOST_PARTS)
    return {MAX_BUDGET_PASSES, work * (1 - squeezeShare), true, 0, work * squeezeShare};
  return {MAX_BUDGET_PASSES, work * (1 - REPACK_SHARE - squeezeShare), true, work * REPACK_SHARE,
          work * squeezeShare};
}

// Independent searches of one request, each of the whole budget with its
// own draws; the best wins. They share no state, so they run side by side
// here or in separate engines (one lane takes about the time one budget
// took alone). A count of passes fixes the work asked for: one lane. More
// lanes pack denser, up to about eight.
constexpr int SEARCH_LANES = 8;
// A set of 150 parts or more takes few passes in a budget and starts best
// from the plain orders unscaled.
constexpr size_t LANES_MOST_PARTS = REPACK_MOST_PARTS;

int laneCountOf(const NestOptions& o, size_t partCount) {
  if (o.passes || partCount >= LANES_MOST_PARTS) return 1;
  return SEARCH_LANES;
}

// The requested lanes in ascending order, or all of them.
std::vector<int> lanesOf(const NestOptions& o, int count) {
  std::vector<int> out;
  if (!o.lanesValid) throw NestingError(LANES_INVALID);
  if (!o.lanes) {
    for (int k = 0; k < count; ++k) out.push_back(k);
    return out;
  }
  if (o.lanes->empty()) throw NestingError(LANES_INVALID);
  for (const double v : *o.lanes) {
    if (!(v >= 0 && v < count && v == std::floor(v))) throw NestingError(LANES_INVALID);
    out.push_back(static_cast<int>(v));
  }
  std::sort(out.begin(), out.end());
  if (std::adjacent_find(out.begin(), out.end()) != out.end()) throw NestingError(LANES_INVALID);
  return out;
}

// Fewer parked parts, then a lower top: betterRun's order, as numbers a
// caller can compare across engines (tops are whole grid units).
std::vector<double> rankOf(const Run& run) {
  return {static_cast<double>(run.unplaced.size()), run.usedHeight};
}

// One lane's outcome: its best run, or none when stopped.
struct LaneOutcome {
  std::optional<Run> best;
  int passesRun = 0;
};

// Runs each of `lanes` on the threads given, lanes side by side first and
// each lane's passes on what is left. Every lane sees the same stop; the
// lowest still running reports progress.
std::vector<LaneOutcome> runLanes(const std::vector<int>& lanes, const std::vector<PackItem>& items,
                                  const PassPlan& plan, const NestingLayout& layout, const Sheet& s,
                                  const NestOptions& options) {
  const int count = static_cast<int>(lanes.size());
  const int workers = std::max(1, std::min(options.threads, count));
  const int passThreads = std::max(1, options.threads / count);
  std::vector<LaneOutcome> out(lanes.size());
  LaneSignals signals(lanes.size());
  std::atomic<int> nextLane{0};
  // Lanes meet the same pairs of shapes as passes side by side do.
  SharedNoFits sharedNoFits;
  const auto worker = [&](int) {
    for (int k = nextLane++; k < count; k = nextLane++) {
      const auto i = static_cast<size_t>(k);
      Control control(options, static_cast<int>(items.size()), plan.count, signals, i);
      try {
        out[i].best = bestOfPasses(items, plan, layout, s, control, Lane{lanes[i], passThreads}, sharedNoFits,
                                   out[i].passesRun);
      } catch (...) {
        signals.stop = true;  // the others end too: the whole request fails
        throw;
      }
      signals.finished(i);
    }
  };
  sideBySide(workers, worker);
  if (signals.stop) out.assign(lanes.size(), LaneOutcome{});
  return out;
}

// A part wholly inside the sheet or wholly off it needs no clipping; only
// one across its edge is cut by it.
double areaInside(const GridPaths& placed, const GridBox& sheetBox, const GridPaths& sheetRect) {
  const GridBox box = geometry::gridBox(placed);
  if (!boxesOverlap(box, sheetBox)) return 0;
  const bool within = box.minX >= sheetBox.minX && box.maxX <= sheetBox.maxX && box.minY >= sheetBox.minY &&
                      box.maxY <= sheetBox.maxY;
  if (within)
    if (const std::optional<double> area = nestedContoursArea(placed))
      return *area / (NEST_SCALE * NEST_SCALE);
  return overlapArea(placed, sheetRect);
}

// The sheet as the area of a part on it is measured against.
struct SheetFrame {
  bool hasSheet;
  GridBox box;
  GridPaths rect;
};

SheetFrame sheetFrame(const sheet::Stock& s) {
  const GridBox box{0, 0, gridStep(s.width), gridStep(s.height)};
  return {s.width > 0 && s.height > 0, box, {{{0, 0}, {box.maxX, 0}, {box.maxX, box.maxY}, {0, box.maxY}}}};
}

double areaOnSheet(const NestingLayout& layout, const std::vector<PackItem>& items, size_t i,
                   const SheetFrame& f) {
  return layout.areaOnSheet(i, [&] {
    const GridPaths placed = placePolys(items[i].polys, layout.parts[i].transform);
    if (!f.hasSheet) return polysArea(placed);
    return areaInside(placed, f.box, f.rect);
  });
}

}  // namespace

int autoNestLanes(const NestingLayout& layout, const NestOptions& options) {
  return laneCountOf(options, layout.parts.size() + layout.tray.size());
}

Utilization utilization(const NestingLayout& layout) {
  Utilization u;
  const double w = layout.stock.width, h = layout.stock.height;
  const SheetFrame frame = sheetFrame(layout.stock);
  u.sheet = frame.hasSheet ? w * h : 0;
  u.parts = static_cast<int>(layout.parts.size());
  if (layout.parts.empty()) return u;
  const auto& items = layout.packItems();
  for (size_t i = 0; i < items.size(); ++i) {
    const double inside = areaOnSheet(layout, items, i, frame);
    u.area += inside;
    if (!frame.hasSheet || inside > 1e-6) ++u.onSheet;
  }
  u.ratio = frame.hasSheet ? u.area / u.sheet : 0;
  return u;
}

size_t warmChecks(const NestingLayout& layout, size_t count) {
  const size_t outlinesLeft = layout.warmItems(count);
  if (outlinesLeft > 0) return outlinesLeft + layout.parts.size();
  // The areas need every outline: with a huge part among them, they are made
  // by the first check that asks, as that part's outline is. An outline
  // taken from elsewhere is readied for the first drag step, whatever the
  // count: its reach at the part's pose (one long pass, once).
  const auto huge = std::find_if(layout.parts.begin(), layout.parts.end(),
                                 [](const NestingPart& p) { return hugeEntities(p.entities); });
  if (huge != layout.parts.end()) {
    if (layout.hugeWithoutOutline().empty())
      layout.placedBox(static_cast<size_t>(huge - layout.parts.begin()), huge->transform);
    return 0;
  }
  const auto& items = layout.packItems();
  const SheetFrame frame = sheetFrame(layout.stock);
  size_t made = 0, left = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (layout.areaKept(i)) continue;
    if (made < count) {
      areaOnSheet(layout, items, i, frame);
      ++made;
    } else {
      ++left;
    }
  }
  return left;
}

bool utilizationCostly(const NestingLayout& layout) {
  for (size_t i = 0; i < layout.parts.size(); ++i)
    if (hugeEntities(layout.parts[i].entities) && !layout.areaKept(i)) return true;
  return false;
}

NestResult autoNest(NestingLayout& layout, const NestOptions& options) {
  const double gap = options.gap.value_or(layout.gap);
  if (!finiteNonNegative(gap)) throw NestingError(GAP_INVALID);
  const std::vector<double> rotations = options.rotations.value_or(std::vector<double>{0, 90, 180, 270});
  if (!options.rotationsValid || rotations.empty() ||
      std::any_of(rotations.begin(), rotations.end(), [](double a) { return !std::isfinite(a); }))
    throw NestingError(ROTATIONS_INVALID);
  if (!(layout.stock.width > 0 && layout.stock.height > 0)) throw NestingError(NO_SHEET);
  requireOnGrid({layout.stock.width, layout.stock.height, gap});

  const int laneCount = autoNestLanes(layout, options);
  const std::vector<int> lanes = lanesOf(options, laneCount);

  // A stop leaves everything as it was, the whole-set split included.
  std::optional<NestingLayout> before;
  if (options.progress) before = layout;
  NestResult result;
  result.lane = lanes[0];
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
    result.rank = {0, result.usedHeight};
    return result;
  }

  const std::vector<PackItem> items = layout.packItems();
  if (items.empty()) throw NestingError(NO_PARTS);
  const double margin = options.margin.value_or(0);
  if (!finiteNonNegative(margin)) throw NestingError(MARGIN_INVALID);
  requireOnGrid({margin});

  const PassPlan plan = passPlanOf(options, items.size(), laneCount);
  Sheet s{layout.stock.width, layout.stock.height, gap, margin, rotations};
  s.anyCurved = std::any_of(items.begin(), items.end(), [](const PackItem& i) { return i.curved; });
  s.cell = cellOf(s, items);
  if (items.size() >= LARGE_SET_PARTS) s.touchReach = LARGE_SET_TOUCH_REACH;
  std::vector<LaneOutcome> outcomes = runLanes(lanes, items, plan, layout, s, options);
  size_t winner = 0;
  for (size_t k = 0; k < outcomes.size(); ++k) {
    if (!outcomes[k].best) {
      layout = std::move(*before);
      NestResult stopped;
      stopped.stopped = true;
      return stopped;
    }
    if (rankOf(*outcomes[k].best) < rankOf(*outcomes[winner].best)) winner = k;
  }
  const std::optional<Run>& best = outcomes[winner].best;
  result.lane = lanes[winner];
  result.rank = rankOf(*best);

  for (const auto& e : best->entries) layout.apply(e.id, e.transform);
  layout.gap = gap;
  park(layout, best->unplaced, s);

  result.placed = static_cast<int>(best->entries.size());
  result.passes = outcomes[winner].passesRun;
  result.unplaced = best->unplaced;
  result.approx = best->approx;
  result.usedHeight = best->usedHeight;
  result.utilization = utilization(layout);
  return result;
}

}  // namespace sm::nesting
