// Shortening a finished layout by letting its parts overlap for a while:
// the length is cut below the best one, parts past it are moved inside, and
// overlapping parts keep moving to where they overlap the others least,
// pairs that stay overlapped weighing more each round, until none overlaps
// (then the length is cut again) or the work allowed runs out.
#pragma once

#include <cstddef>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// How deep `p` lies inside outlines filled by the non-zero rule: its distance
// to their nearest edge, in grid units; 0 outside and on an edge.
double penetrationDepth(const geometry::GridPaths& polys, const geometry::GridPoint& p);

// The edges of outlines filed by the horizontal slabs they cross, so a point
// is weighed against the few edges near its height, not all of them.
class DepthIndex {
 public:
  explicit DepthIndex(const geometry::GridPaths& polys);
  // As penetrationDepth on the outlines, to the last bit; `edgesRead`
  // grows by the edges it looked at.
  double depth(const geometry::GridPoint& p, size_t& edgesRead) const;
  size_t edgeCount() const { return edgeCount_; }

 private:
  // An edge with what its distance from a point needs worked out once.
  struct Edge {
    geometry::GridPoint a, b;
    double dx, dy, length2;
  };
  size_t slabOf(ClipperLib::cInt y) const;
  size_t edgeCount_ = 0;
  ClipperLib::cInt minY_ = 0, maxY_ = -1, slabHeight_ = 1;
  std::vector<size_t> starts_;  // slab s holds edges_[starts_[s] .. starts_[s + 1])
  std::vector<Edge> edges_;     // by slab, an edge in every slab it crosses
};

// A no-fit polygon as the squeeze reads it: with its box, so parts far
// apart are passed without reading it.
struct NoFitArea {
  geometry::GridPaths polys;
  geometry::GridBox box;
};

// One way a part may lie: where its reference corner may go on the sheet and
// how high its top reaches above that corner.
// Parts of one kind share their no-fit polygons.
struct SqueezePose {
  geometry::GridBox corners;
  ClipperLib::cInt top = 0;
  size_t kind = 0;  // below the number of kinds given to the squeeze
};

struct SqueezePlace {
  size_t pose = 0;
  geometry::GridPoint at;
};

// What the squeeze asks of the placer.
class SqueezeShapes {
 public:
  virtual ~SqueezeShapes() = default;
  // Where the corner of a part of kind `moving` may not go with the corner
  // of one of kind `fixed` at the origin: strictly inside, the two overlap.
  // Asked once a pair: the squeeze keeps it.
  virtual NoFitArea noFit(size_t fixed, size_t moving) = 0;
  // A layout none of whose parts overlap, shorter than the last one
  // offered; returns the work taking it cost.
  virtual double offer(const std::vector<SqueezePlace>& places) = 0;
  virtual bool stopped() = 0;
};

// Squeezes the layout `start` (one pose list per part, `kinds` kinds of
// pose in all) while the work done stays within `budget`; returns the work
// done, in the placer's units.
double squeeze(const std::vector<std::vector<SqueezePose>>& poses, size_t kinds,
               const std::vector<SqueezePlace>& start, SqueezeShapes& shapes, double budget);

}  // namespace sm::nesting
