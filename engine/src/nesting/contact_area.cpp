/*
 * Measures how much of a part's grown outline overlaps its neighbours and the area outside the
 * sheet. reachOutline grows the outer contours by a reach, and contactArea intersects that grown
 * shape with the nearby parts' polygons. When the grown outline pokes out of the sheet's box, it
 * also adds a frame standing for the region past the sheet.
 */
#include "sheetmetal/nesting/contact_area.hpp"

#include <algorithm>
#include <cmath>

namespace sm::nesting {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;

GridPaths reachOutline(const GridPaths& outers, double reach) {
  // A miter limit of 2.0 lets sharp corners spike out at most twice the reach before they are
  // squared off.
  ClipperLib::ClipperOffset offset(2.0);
  offset.AddPaths(outers, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
  GridPaths out;
  offset.Execute(out, reach);
  return out;
}

double contactArea(const GridPaths& grown, const std::vector<const GridPaths*>& near, const GridBox& inside) {
  const GridBox box = geometry::gridBox(grown);
  GridPaths against;
  for (const GridPaths* polys : near) against.insert(against.end(), polys->begin(), polys->end());
  // The frame is only needed when the grown box crosses the inside box; otherwise no part of the
  // grown outline lies off the sheet.
  if (box.minX < inside.minX || box.minY < inside.minY || box.maxX > inside.maxX || box.maxY > inside.maxY) {
    // The outside of the sheet as a frame round it: a box past the grown
    // outline with the inside as its hole, wound the other way.
    const GridBox out{std::min(box.minX, inside.minX) - 1, std::min(box.minY, inside.minY) - 1,
                      std::max(box.maxX, inside.maxX) + 1, std::max(box.maxY, inside.maxY) + 1};
    against.push_back(
        {{out.minX, out.minY}, {out.maxX, out.minY}, {out.maxX, out.maxY}, {out.minX, out.maxY}});
    against.push_back({{inside.minX, inside.minY},
                       {inside.minX, inside.maxY},
                       {inside.maxX, inside.maxY},
                       {inside.maxX, inside.minY}});
  }
  if (against.empty()) return 0;
  double area = 0;
  for (const GridPath& piece : geometry::intersection(grown, against, geometry::Fill::NonZero))
    area += geometry::gridArea(piece);
  // The pieces' signed areas are summed and then made positive, so the result does not depend on
  // which way the intersection winds them.
  return std::fabs(area);
}

}  // namespace sm::nesting
