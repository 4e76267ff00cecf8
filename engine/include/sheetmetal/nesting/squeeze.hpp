// Shortening a finished layout by letting its parts overlap for a while:
// the length is cut below the best one, parts past it are moved inside, and
// overlapping parts keep moving to where they overlap the others least,
// pairs that stay overlapped weighing more each round, until none overlaps
// (then the length is cut again) or the work allowed runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// How deep `p` lies inside outlines filled by the non-zero rule: its distance
// to their nearest edge, in grid units; 0 outside and on an edge.
double penetrationDepth(const geometry::GridPaths& polys, const geometry::GridPoint& p);

// The edges of outlines filed by square cells over their box, so a point is
// weighed against the few edges near it, not all of them: each cell holds
// the edges that can be nearest to a point in it and those a ray from it to
// the right can cross, or its winding number where no edge meets it. A cell
// is filed when a point first falls in it.
class DepthIndex {
 public:
  explicit DepthIndex(const geometry::GridPaths& polys);
  // As penetrationDepth on the outlines, to the last bit; `edgesRead`
  // grows by the edges it looked at, filing a cell included.
  double depth(const geometry::GridPoint& p, size_t& edgesRead);
  size_t edgeCount() const { return edges_.size(); }

 private:
  // An edge with what its distance from a point needs worked out once.
  struct Edge {
    geometry::GridPoint a, b;
    double dx, dy, length2;
  };
  struct Cell {
    uint32_t first = 0;  // in ids_: the edges that can be nearest, then those a ray can cross
    uint32_t nearCount = 0, crossCount = 0;
    int32_t winding = 0;  // where no edge meets the cell
    enum : uint8_t { Unfiled, Clear, Crossed } state = Unfiled;
  };
  geometry::GridBox cellBox(size_t column, size_t row) const;
  void file(Cell& cell, const geometry::GridBox& box, size_t& edgesRead);

  std::vector<Edge> edges_;
  geometry::GridBox box_{0, 0, -1, -1};
  int cellShift_ = 0;  // cells are powers of two wide, so a point's cell is a shift away
  size_t columns_ = 0, rows_ = 0;
  std::vector<Cell> cells_;    // by row, then column
  std::vector<uint32_t> ids_;  // in edges_, cell by cell as filed
  std::vector<double> least_;  // while filing a cell, by edge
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
// done, in the placer's units. Parts marked in `held` (none when empty) stay
// where they start and are weighed only against the parts that move, so a
// large layout may squeeze its top alone. `seed` numbers the fixed sequence
// its draws come from.
inline constexpr uint64_t SQUEEZE_SEED = 0x5EED5EED5EEDULL;
double squeeze(const std::vector<std::vector<SqueezePose>>& poses, size_t kinds,
               const std::vector<SqueezePlace>& start, SqueezeShapes& shapes, double budget,
               const std::vector<bool>& held = {}, uint64_t seed = SQUEEZE_SEED);

}  // namespace sm::nesting
