// Where two no-fit polygons meet edge to edge, the places between them form a
// slit of no width: the moving part fits there exactly, between two placed
// ones, but the union of the polygons closes it. The slits are found from the
// polygons one by one, so the placer still sees those places.
#pragma once

#include <cstdint>
#include <vector>

#include "sheetmetal/block_vector.hpp"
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

  // A line: its direction (smallest whole steps, one way round for both
  // senses) and its offset, its hash, and the newest edge filed on it (plus one).
  struct Line {
    ClipperLib::cInt nx, ny;
    __int128 offset;
    unsigned long long hash;
    uint32_t head;
  };
  // One edge on its line, as small as it goes (many thousands are filed per
  // region): the stretch along the direction, and where its points lie.
  struct LineEdge {
    __int128 from, to;  // along the direction: from < to
    uint32_t piece, path;
    uint32_t vertex;  // its first point in the path; the top bit: it runs along the direction
    uint32_t next;    // the edge filed before it on the same line (plus one; zero for none)
  };

 private:
  std::vector<geometry::GridPaths> pieces_;
  std::vector<geometry::GridBox> boxes_;
  BlockVector<LineEdge> edges_;  // in blocks: growing never copies them
  std::vector<Line> lineKeys_;
  // Open addressing by the line's hash, a slot one word: the hash's high
  // half, and the line (plus one; zero for a free slot) in the low half.
  // Lines that share a hash take slots of their own.
  std::vector<unsigned long long> lines_;
  uint32_t& headOf(ClipperLib::cInt nx, ClipperLib::cInt ny, __int128 offset);
  void slot(unsigned long long hash, uint32_t line);
  geometry::GridPoint pointOf(const LineEdge& e, bool end) const;
  std::vector<Slit> slits_;
  std::vector<geometry::GridPoint> points_;
  mutable Steps steps_;
};

}  // namespace sm::nesting
