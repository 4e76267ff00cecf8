// Copies of one part that interlock: a triangle turned half round closes into
// a box with its twin, a C-shape hooks into the next. Right after a part is
// placed, its twin tries the touching places round it (corners of their
// no-fit polygon) that make the pair's box smallest; the exact tests still
// confirm each.
#pragma once

#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting {

struct PartnerCorner {
  geometry::GridPoint at;  // where the partner's reference corner goes
  double pairArea;         // of the box holding both parts
};

// The touching places on `nfp` (the partner's forbidden places round the
// fixed part) where the pair's box may be smallest: its corners and where
// the partner's box lines up with `fixedBox`; each with the area of the box round `fixedBox` and the
// partner's box
// (`partnerBox` is that box with the reference corner at the origin):
// smallest first, then lowest, then leftmost, without repeats.
std::vector<PartnerCorner> partnerCorners(const geometry::GridPaths& nfp, const geometry::GridBox& fixedBox,
                                          const geometry::GridBox& partnerBox);

// Corners ordered as partnerCorners gives them: smallest pair first, then
// lowest, then leftmost, without repeats.
void rankCorners(std::vector<PartnerCorner>& corners);

// Whether a pair's box is enough smaller than its parts' boxes side by side
// for the pair to beat placing the partner on its own.
bool interlocks(double pairArea, const geometry::GridBox& fixedBox, const geometry::GridBox& partnerBox);

// Where a part goes when a pair, nested as one shape, lands at `pairAt` (no
// mirror): `inPair` places the pair's first copy's outline within the pair,
// `angle` is the part's own angle in the end (the pair's plus `inPair`'s,
// taken as one of the allowed angles) and `offset` is how far the part's
// outline lies from that first copy's (copies may be drawn anywhere).
sheet::PartTransform placedInPair(const sheet::PartTransform& pairAt, const sheet::PartTransform& inPair,
                                  double angle, const geometry::GridPoint& offset);

}  // namespace sm::nesting
