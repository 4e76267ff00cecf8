// Closed cutting paths as integer polygons on the 0.0001 mm grid, checked
// exactly for self-intersection. Outlines for nesting, overlap checks and
// kerf compensation all start here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting {

inline constexpr double NEST_SCALE = geometry::GRID_PER_MM;  // grid units per mm
inline constexpr double NEST_TOL = 0.002;      // mm: arc chord height and offset arc tolerance
inline constexpr double NEST_AREA_EPS = 1e-8;  // mm²: one grid cell; at or below is no overlap
inline constexpr int MAX_CONTOUR_POINTS = 20000;
inline constexpr double CONTOUR_LIMIT = 1e7;  // mm

inline constexpr const char* CONTOUR_TOO_COMPLEX = "轮廓过于复杂或割缝过小";
inline constexpr const char* CONTOUR_OUT_OF_RANGE = "轮廓坐标超出有效范围";
inline constexpr const char* CONTOUR_NOT_SIMPLE = "切割要求无自交的闭合轮廓";

// The closed path sampled (arcs at the chord height `tolerance`), rounded to
// the grid, refused when it crosses, touches or retraces itself or encloses
// nothing, and wound counter-clockwise. The refusal names `layer` and where.
geometry::GridPath contourPolygon(const std::vector<sheet::PathSegment>& segments,
                                  double tolerance = NEST_TOL, const std::string& layer = "CUT");

// Exact test over grid edges; adjacent edges may share their vertex but not retrace.
bool selfIntersects(const geometry::GridPath& polygon);

// The first place where the polygon meets itself, in mm, if it does.
std::optional<sheet::Point> selfMeeting(const geometry::GridPath& polygon);

// CONTOUR_NOT_SIMPLE followed by the layer and the point, so that a drawing
// made elsewhere can be mended where it fails; `crosses` false: it encloses nothing.
std::string contourNotSimple(const std::string& layer, const sheet::Point& at, bool crosses);

}  // namespace sm::nesting
