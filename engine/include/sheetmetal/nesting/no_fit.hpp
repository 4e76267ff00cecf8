// Where a moving outline may go among placed outlines: no-fit polygons of
// coarse, outward-grown outlines, and the lowest-leftmost corners of the free
// region. The answers are candidates only; the exact test confirms each.
#pragma once

#include <map>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// Outer boundaries only (holes are not filled by the placer), simplified to
// within `tolerance` grid units and grown by it, so they cover the outline.
geometry::GridPaths coarseOutline(const geometry::GridPaths& polys, double tolerance);

// Translations of `moving` (at its own origin) that make it enter `fixed`.
geometry::GridPaths noFitPolygon(const geometry::GridPaths& fixed, const geometry::GridPaths& moving);

// No-fit polygons of equal shape pairs are equal up to a shift; keep them.
class NoFitCache {
 public:
  geometry::GridPaths get(const geometry::GridPaths& fixed, const geometry::GridPaths& moving);

 private:
  std::map<std::vector<long long>, geometry::GridPaths> cache_;
};

struct FreeRegionQuery {
  geometry::GridBox band;                  // allowed translations (closed)
  std::vector<geometry::GridPaths> nfps;   // forbidden interiors, already shifted
  std::vector<geometry::GridPoint> extra;  // more candidate translations to try
};

// Candidate translations inside the band and outside every no-fit interior,
// lowest first, then leftmost, without repeats.
std::vector<geometry::GridPoint> freeCandidates(const FreeRegionQuery& q);

}  // namespace sm::nesting
