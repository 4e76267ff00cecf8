// Internal to the square-to-round development: net edges, the allowance
// outline with corner notches, allowance strips, marker notches and the
// division lines of one unfolded piece.
#pragma once

#include <vector>

#include "kernel/sq2r_hull.hpp"

namespace sm::kernel::sq2r {

// Fills ids, net, orient, E, outline, quads, marks, box and lines; appends
// the piece's corner notches.
void buildOutline(const Hull& h, const SqPiecesInput& in, int pieceIndex, SqPiece& piece,
                  std::vector<SqCornerNotch>& notches);

}  // namespace sm::kernel::sq2r
