// Where two no-fit polygons meet edge to edge, the places between them form a
// slit of no width: the moving part fits there exactly, between two placed
// ones, but the union of the polygons closes it. The slits are found from the
// polygons one by one, so the placer still sees those places.
#pragma once

#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// A stretch of line where two polygons lie on either side, edge on edge.
struct Slit {
  geometry::GridPoint a, b;
};

// The no-fit polygons of one region one by one (each even-odd; outer
// boundaries wind counter-clockwise, holes the other way) and the slits
// between any two of them, kept up to date as polygons come.
class SlitIndex {
 public:
  // Only edges that reach into `clip` can hold a slit's point it answers for.
  void add(std::vector<geometry::GridPaths> pieces, const geometry::GridBox& clip);
  const std::vector<Slit>& slits() const { return slits_; }
  // Where a free stretch of a slit may start or stop: its ends and where an
  // edge of any polygon meets it (the grid points round the meeting point),
  // lowest, then leftmost first.
  const std::vector<geometry::GridPoint>& points() const { return points_; }
  // Whether `p` lies strictly inside one of the polygons.
  bool insideAny(const geometry::GridPoint& p) const;
  // Work since the last call: edges filed, and vertices read
  // (testing a point or meeting a slit), which cost less each.
  struct Steps {
    double filed = 0, read = 0;
  };
  Steps takeSteps() {
    const Steps s = steps_;
    steps_ = {};
    return s;
  }

  // One edge on its line: the line as a direction (smallest whole steps, one
  // way round for both senses) and its offset, the edge as the stretch along it.
  struct LineEdge {
    ClipperLib::cInt nx, ny;
    __int128 offset, from, to;       // along the direction: from < to
    geometry::GridPoint start, end;  // the points at `from` and `to`
    bool forward;                    // whether the edge runs along the direction
    size_t piece;
    size_t next;  // the edge filed before it under the same hash (plus one; zero for none)
  };

 private:
  std::vector<geometry::GridPaths> pieces_;
  std::vector<geometry::GridBox> boxes_;
  std::vector<LineEdge> edges_;
  // Open addressing by the line's hash: the hash and the newest edge filed
  // under it (plus one; zero for a free slot). Lines that share a hash share
  // a chain, so chains are read line by line.
  std::vector<std::pair<unsigned long long, size_t>> lines_;
  size_t linesUsed_ = 0;
  size_t& chainOf(unsigned long long hash);
  std::vector<Slit> slits_;
  std::vector<geometry::GridPoint> points_;
  mutable Steps steps_;
};

}  // namespace sm::nesting
