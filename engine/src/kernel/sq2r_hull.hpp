// Internal to the square-to-round development: the hull, its triangle
// sequence, the grouping into pieces and the unfolding of one group.
#pragma once

#include <array>
#include <vector>

#include "sheetmetal/kernel/sq2r.hpp"

namespace sm::kernel::sq2r {

using Tri = std::array<int, 3>;

struct Hull {
  std::vector<SqVertex> V;
  std::array<int, 5> Q{};  // Q[1] .. Q[4]
  int MT = 0, MR = 0, MB = 0, ML = 0, ML2 = 0, C270b = 0;
  int C0 = 0, C90 = 0, C180 = 0, C270 = 0;
  std::vector<int> circle;  // circle vertices by ascending phi
  std::vector<Tri> tris;    // hull order
};

Hull buildHull(const SqPiecesInput& in);

// Triangle groups, one per piece, in piece order.
std::vector<std::vector<Tri>> groupPieces(const Hull& h, int parts);

// Flat points, sq/ci and the upright rotation of one group.
void unfoldPiece(const Hull& h, const SqPiecesInput& in, const std::vector<std::vector<Tri>>& groups,
                 std::size_t gi, SqPiece& piece);

double dist3(const Pt3& a, const Pt3& b);

}  // namespace sm::kernel::sq2r
