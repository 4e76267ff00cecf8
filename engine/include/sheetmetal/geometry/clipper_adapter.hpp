// Polygons on Clipper's integer grid. Millimetre points become whole multiples
// of 0.0001 mm here, and only here; nesting and kerf code work through this.
#pragma once

#include <polyclipping/clipper.hpp>
#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::geometry {

using Polygon = std::vector<sheet::Point>;  // millimetres, y up

inline constexpr double GRID_PER_MM = 10000;  // one grid step is 0.0001 mm

// Nearest grid value (halves upward). Refuses a non-finite coordinate or one
// whose grid value a double no longer holds exactly (beyond about 9e11 mm).
ClipperLib::cInt toGrid(double mm);
double fromGrid(ClipperLib::cInt grid);

ClipperLib::Path toGridPath(const Polygon& polygon);
Polygon fromGridPath(const ClipperLib::Path& path);

// Signed area in mm² on the grid: positive when counter-clockwise (y up).
double polygonArea(const Polygon& polygon);
// True when counter-clockwise (y up), as Clipper decides it on the grid.
bool counterClockwise(const Polygon& polygon);

}  // namespace sm::geometry
