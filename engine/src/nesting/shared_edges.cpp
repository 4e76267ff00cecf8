// The edges that placed parts share: where a common cut could serve both.
#include <cmath>

#include "part_segments.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::nesting {
namespace {

// Copies s, keeping its other fields, and replaces only its ends with the points along s at lo and
// hi.
sheet::PathSegment pieceOf(const sheet::PathSegment& s, double lo, double hi) {
  sheet::PathSegment p = s;
  p.start = sheet::along(s, lo);
  p.end = sheet::along(s, hi);
  return p;
}

}  // namespace

std::vector<SharedEdge> commonEdges(const NestingLayout& layout, double tolerance) {
  // Rejects NaN, infinite, zero and negative tolerances before any work.
  if (!(std::isfinite(tolerance) && tolerance > 0)) throw NestingError(sheet::TOLERANCE_ERROR);
  std::vector<std::vector<sheet::PathSegment>> segs;
  std::vector<sheet::Bounds> boxes;
  for (const auto& p : layout.parts) {
    segs.push_back(cutSegments(placedEntitiesOf(p), false));
    // A part with no cut segments gets a default box and is skipped in the pair loop.
    boxes.push_back(segs.back().empty() ? sheet::Bounds{} : sheet::pathBox(segs.back()));
  }
  std::vector<SharedEdge> out;
  // Each unordered pair is visited once with i < j, so the first id is always that of the earlier
  // part. Pairs whose boxes do not touch within the tolerance are skipped before the quadratic
  // segment comparison.
  for (size_t i = 0; i < segs.size(); ++i)
    for (size_t j = i + 1; j < segs.size(); ++j) {
      if (segs[i].empty() || segs[j].empty() || !sheet::boxesTouch(boxes[i], boxes[j], tolerance)) continue;
      for (const auto& a : segs[i])
        for (const auto& b : segs[j])
          for (const auto& r : sheet::overlappingRanges(a, b, tolerance)) {
            // One shared edge per overlapping range, cut from segment a of the earlier part.
            const sheet::PathSegment piece = pieceOf(a, r.lo, r.hi);
            out.push_back({layout.parts[i].id, layout.parts[j].id, piece.start, piece.end, piece});
          }
    }
  return out;
}

}  // namespace sm::nesting
