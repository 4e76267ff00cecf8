// What the files of the placer share: its types, its memo of outlines and
// no-fit polygons, and the functions one file offers the others.
#pragma once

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

#include "lane_control.hpp"
#include "sheetmetal/geometry/grid_tolerances.hpp"
#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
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

namespace sm::nesting::placer {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;
using geometry::GridPoint;
using sheet::PartTransform;

constexpr double COARSE_TOLERANCE = 0.5 * 1e4;  // grid units: no-fit outlines within 0.5 mm
// The most passes a caller may ask for: it bounds the work of one request.
constexpr int MAX_PASSES = 1000;
// The most passes a budget runs, however large: it bounds the draws of a lane.
constexpr int MAX_BUDGET_PASSES = 1000;
// Larger sets afford too few tries to gain: the passes keep the whole budget.
constexpr size_t REPACK_MOST_PARTS = 150;
// Sets up to this many parts squeeze whole; larger ones never came shorter (TUNING.md).
constexpr size_t SQUEEZE_MOST_PARTS = 60;
// Work is counted in outline vertices through unions; the counters below
// are weighed against them.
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
constexpr double TOUCH_REACH = 1.0 * 1e4;  // grid units: how far the contact score looks

struct Sheet {
  double width, height, gap, margin;
  std::vector<double> rotations;
  bool anyCurved = false;
  ClipperLib::cInt cell = 0;  // of the placer's cell grid
  double touchReach = TOUCH_REACH;
};

// Translations that keep a gap box inside the band m <= x <= W - m, m <= y <= H - m.
struct Band {
  double minX, minY, maxX, maxY;  // grid units, with the slack
  bool holds(const GridBox& b) const {
    return b.minX >= minX && b.maxX <= maxX && b.minY >= minY && b.maxY <= maxY;
  }
};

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

// Two parts hooked into each other, nested as one outline: twins, or a cluster
// of two kinds.
struct PairShape {
  PackItem item;                          // both outlines, in `first`'s frame
  const PackItem* first = nullptr;        // the copy whose frame it is
  const PackItem* second = nullptr;       // the copy whose outline the partner's is
  bool mirrorX = false, mirrorY = false;  // of `first`
  PartTransform twin;                     // of the partner's outline within the pair
};

// placer_sheet.cpp
double spacingOf(const Sheet& s, const PackItem& item);
Band bandOf(const Sheet& s, const PackItem& item);
double middleHeightOf(const GridPaths& polys);
int quarterTurnsOf(double angle);
GridBox freeSheetOf(const Sheet& s);
double vertexCount(const GridPaths& polys);
GridPoint cornerOf(const GridBox& b);
ClipperLib::cInt floorDiv(ClipperLib::cInt a, ClipperLib::cInt b);
ClipperLib::cInt windowHeightOf(ClipperLib::cInt partHeight, const Sheet& s);
ClipperLib::cInt cellOf(const Sheet& s, const std::vector<PackItem>& items);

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

// How a partner's tightest place is measured: by the box round both parts,
// where it must save enough on their boxes side by side, or by their convex
// hull, where the cluster is judged after.
enum class Snug { Box, Hull };

struct EntryPair {
  Entry first, twin;
};

// The clusters kept before the passes, shared by them all: the memos know
// their outlines by address, so none moves once the table is made.
struct ClusterTable {
  std::vector<PairShape> shapes;
  std::vector<std::vector<ClusterOption>> options;  // by kind
  std::vector<std::vector<size_t>> byKind;          // items, by position
};

// Clusters by the box round both parts, and by their hull: passes choose.
using ClusterTables = std::array<ClusterTable, CLUSTER_MEASURES>;

struct ClusterPlaced {
  const PackItem* partner;
  Entry own, other;
};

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

// One lane's outcome: its best run, or none when stopped.
struct LaneOutcome {
  std::optional<Run> best;
  int passesRun = 0;
};

// placement.cpp
bool overlapsAny(const GridPaths& polys, const GridBox& box, const std::vector<Entry>& entries, size_t skip,
                 double& work, size_t* first = nullptr);
std::optional<Entry> entryPlaced(const Moving& mv, const Pose& pose, const PartTransform& placed,
                                 const Band& band, const std::vector<Entry>& entries, double& work);
std::optional<Entry> entryAt(const Moving& mv, double angle, const Pose& pose, const GridPoint& corner,
                             const Band& band, const std::vector<Entry>& entries, double& work);
std::optional<GridBox> cornerBandOf(const Pose& pose, const Band& band, const Sheet& s);
std::optional<Entry> placeAtAngle(const Moving& mv, double angle, Run& run, const Sheet& s,
                                  PlacementMemo& memo, const Entry* rival, AngleChoice choice);
bool placedBetter(const Entry& e, const Entry& best, AngleChoice choice);
std::optional<Entry> bestPlace(const Moving& mv, const std::vector<double>& angles, Run& run, const Sheet& s,
                               PlacementMemo& memo, AngleChoice choice);
Moving movingOf(const PackItem* item, const NestingLayout& layout, PlacementMemo& memo);

// pocket_places.cpp
std::optional<Entry> placeInPocket(const Moving& mv, const std::vector<double>& angles, Run& run,
                                   const Sheet& s, PlacementMemo& memo, AngleChoice choice);
void addPockets(Run& run, NoFitCache& shapes);

// pairs_and_clusters.cpp
std::optional<Entry> partnerEntry(const Moving& mv, const std::vector<double>& angles, Run& run,
                                  const Sheet& s, PlacementMemo& memo);
bool sameAngle(double a, double b);
std::optional<EntryPair> placedPair(const Moving& a, const Moving& b, int kind,
                                    const std::vector<double>& angles, Run& run, const Sheet& s,
                                    PlacementMemo& memo, AngleChoice choice);
std::optional<ClusterPlaced> placedCluster(const PackItem* item, const std::vector<double>& angles,
                                           const ClusterTable& t, const PartKinds& kinds,
                                           const std::vector<bool>& done, const NestingLayout& layout,
                                           Run& run, const Sheet& s, PlacementMemo& memo, AngleChoice choice);
std::vector<NestPass> withClusterPasses(std::vector<NestPass> plain, const ClusterTables& tables);
ClusterTables clusterTablesOf(const std::vector<PackItem>& items, const PartKinds& kinds,
                              const NestingLayout& layout, const Sheet& s);

// packing_run.cpp
Run packingRun(const NestPass& pass, int index, const NestingLayout& layout, const Sheet& s,
               PlacementMemo& memo, Control& control, const PartKinds& kinds, const ClusterTables& clusters,
               const Trail* parent, Trail* trail, double giveUpAbove);

// compaction.cpp
// A run's compaction, capped; or the kept layout's, until nothing moves.
enum class Compaction { Run, Kept };
void compact(Run& run, const Sheet& s, const std::vector<const PackItem*>& placedItems, PlacementMemo& memo,
             size_t still = 0, Compaction how = Compaction::Run);
double usedHeightOf(const std::vector<Entry>& entries);
void lowerTheTop(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo);
bool betterRun(const Run& candidate, const Run& best);
std::vector<const PackItem*> itemsOfEntries(const Run& run);

// run_repacking.cpp
void repackRun(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo, Control& control,
               int pass, double budget, uint64_t seed, int staleTries);

// run_squeezing.cpp
void squeezeRun(Run& run, const Sheet& s, const NestingLayout& layout, PlacementMemo& memo, Control& control,
                int pass, double budget, uint64_t seed);

// lowest_top.cpp
// The lowest top any layout of the items can reach: the tallest part's, or
// for upright rectangles the rows they need.
ClipperLib::cInt lowestTopOf(const std::vector<PackItem>& items, const NestingLayout& layout, const Sheet& s,
                             PlacementMemo& memo);

// passes_and_lanes.cpp
int laneCountOf(const NestOptions& o, size_t partCount);
std::vector<int> lanesOf(const NestOptions& o, int count);
std::vector<double> rankOf(const Run& run);
std::vector<LaneOutcome> runLanes(const std::vector<int>& lanes, const std::vector<PackItem>& items,
                                  const PassPlan& plan, const NestingLayout& layout, const Sheet& s,
                                  const NestOptions& options);

// work_budget.cpp
PassPlan passPlanOf(const NestOptions& o, size_t partCount, int laneCount);

}  // namespace sm::nesting::placer
