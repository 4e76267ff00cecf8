// Where a moving outline may go among placed outlines: no-fit polygons of
// coarse, outward-grown outlines, and the lowest-leftmost corners of the free
// region. The answers are candidates only; the exact test confirms each.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"
#include "sheetmetal/nesting/slits.hpp"

namespace sm::nesting {

// Outer boundaries only (holes are not filled by the placer), simplified to
// within `tolerance` grid units and grown by it, so they cover the outline.
geometry::GridPaths coarseOutline(const geometry::GridPaths& polys, double tolerance);

// Translations of `moving` (at its own origin) that make it enter `fixed`.
geometry::GridPaths noFitPolygon(const geometry::GridPaths& fixed, const geometry::GridPaths& moving);

// A shape up to a shift, turned by a number of quarter turns (counter-clockwise).
struct ShapeRef {
  int id = 0;
  int turns = 0;
};

// Turns outlines about the origin by quarter turns, exactly on the grid.
geometry::GridPaths quarterTurned(const geometry::GridPaths& polys, int turns);

// No-fit polygons of equal shape pairs are equal up to a shift, and turning
// both shapes turns their no-fit polygon: pairs that differ only so share one.
class SharedNoFits;

class NoFitCache {
 public:
  // Also looks up (and keeps) no-fit polygons in `shared`, which the caches
  // of passes running side by side share; to be called before any use.
  void share(SharedNoFits* shared) { shared_ = shared; }
  // A small number naming a shape up to a shift: equal shapes, equal ids.
  int shapeId(const geometry::GridPaths& polys);
  // The id of an equal shape met before, or -1.
  int knownShape(const geometry::GridPaths& polys) const;
  // Where `moving`'s box corner may not go: it would enter `fixed` (as placed).
  // Each outline is its reference's shape, turned, then shifted.
  geometry::GridPaths get(ShapeRef fixedShape, const geometry::GridPaths& fixed, ShapeRef movingShape);
  // The same for a fixed outline whose box corner is known.
  geometry::GridPaths get(ShapeRef fixedShape, const geometry::GridPoint& fixedCorner, ShapeRef movingShape);

 private:
  friend class SharedNoFits;
  struct Stored {
    geometry::GridPaths nfp;  // of the fixed shape at its box corner
    geometry::GridBox fixedBox, movingBox;
  };
  std::shared_ptr<const Stored> stored(int fixedId, int movingId, int turns);
  std::map<std::vector<long long>, int> ids_;
  std::vector<geometry::GridPaths> shapes_;  // by id, at their box corner
  // By fixed id, moving id and turns, packed into one number.
  std::unordered_map<unsigned long long, std::shared_ptr<const Stored>> nfps_;
  SharedNoFits* shared_ = nullptr;
  std::vector<int> sharedIds_;  // by id: the shape's id in `shared_`
};

// No-fit polygons worked out by any of several caches, each keeping its own
// shape ids (which depend on the order its pass met the shapes): the same
// polygon whichever cache works it out, so which one comes first does not matter.
class SharedNoFits {
 public:
  int shapeId(const std::vector<long long>& key);
  std::shared_ptr<const NoFitCache::Stored> find(const std::tuple<int, int, int>& key);
  // The one kept under `key`: `made`, unless another cache kept one first.
  std::shared_ptr<const NoFitCache::Stored> keep(const std::tuple<int, int, int>& key,
                                                 std::shared_ptr<const NoFitCache::Stored> made);

 private:
  std::mutex mutex_;
  std::map<std::vector<long long>, int> ids_;
  std::map<std::tuple<int, int, int>, std::shared_ptr<const NoFitCache::Stored>> nfps_;
};

// Where one moving shape may not go among the entries placed so far, between
// two heights: the union of the no-fit polygons that reach between them,
// relative to the moving shape's box corner. Entries are only ever appended
// during a run, so the union grows by the newcomers instead of being rebuilt
// for every part and angle.
struct ForbiddenRegion {
  size_t covered = 0;  // entries already looked at
  geometry::GridPaths blocked;
  std::vector<geometry::GridBox> boxes;  // of each polygon of `blocked`
  ClipperLib::cInt lo = 0, hi = 0;       // exact for points of these heights only
  SlitIndex slits;  // the no-fit polygons one by one, and the slits their union closed

  // Unites more no-fit polygons (box-corner coordinates, one entry each)
  // into the region, kept only within `clip`, which holds every point the
  // region answers for.
  void add(std::vector<geometry::GridPaths> nfps, const geometry::GridBox& clip);
  // Exact on the grid: true unless p lies strictly inside the region.
  bool allows(const geometry::GridPoint& p) const;
  // Whether p lies strictly inside none of the no-fit polygons.
  bool clearOfPieces(const geometry::GridPoint& p) const;
};

struct Candidate {
  geometry::GridPoint at;
  bool checkRegion;     // not a vertex of the region: may lie inside it
  bool onSlit = false;  // inside the region, maybe on a slit: checked against each no-fit polygon
};

// Whether the candidate may be free: not strictly inside the region, or for
// one on a slit, not strictly inside any of its no-fit polygons.
bool mayBeFree(const Candidate& c, const ForbiddenRegion& region);

// Candidate translations: the corners of the band minus the region (the
// region's own vertices in the band, the band's corners, where region edges
// cross the band's edges) and the ends of the slits the region closed, lowest
// first, then leftmost, without repeats.
// Those marked may lie inside the region; callers check them as they go, as
// they stop at the first fit.
std::vector<Candidate> freeCandidates(const geometry::GridBox& band, const ForbiddenRegion& region);

}  // namespace sm::nesting
