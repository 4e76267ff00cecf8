// How snugly a part sits among those placed before it: the area its outline,
// grown by a small reach, shares with their outlines and with the outside of
// the sheet. That is about the length along which it touches them times the
// reach, so among places of about the same height the one that fills a corner
// or lies along a neighbour scores highest and leaves no sliver behind.
#pragma once

#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// Outer boundaries grown by `reach` grid units with mitred corners: few
// vertices, as a score needs no round ones.
geometry::GridPaths reachOutline(const geometry::GridPaths& outers, double reach);

// The area (grid units squared) of `grown` lying over any of `near` or
// outside `inside`. Every outline is outer boundaries wound counter-clockwise
// (positive area), so where neighbours overlap the area counts once.
double contactArea(const geometry::GridPaths& grown, const std::vector<const geometry::GridPaths*>& near,
                   const geometry::GridBox& inside);

}  // namespace sm::nesting
