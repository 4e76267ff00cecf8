// Small path builders shared by the machine-output tests.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace machine_fixtures {

using sm::sheet::CutPath;
using sm::sheet::PathSegment;
using sm::sheet::Point;

inline PathSegment line(Point a, Point b) { return {a, b, std::nullopt, false}; }
inline PathSegment arc(Point a, Point b, Point c, bool cw) { return {a, b, c, cw}; }

inline CutPath path(std::vector<PathSegment> segs, std::string layer = "CUT") {
  CutPath p;
  p.layer = std::move(layer);
  p.segments = std::move(segs);
  return p;
}

// Counter-clockwise from its lower left corner.
inline CutPath square(double x, double y, double side) {
  const Point a{x, y}, b{x + side, y}, c{x + side, y + side}, d{x, y + side};
  return path({line(a, b), line(b, c), line(c, d), line(d, a)});
}

}  // namespace machine_fixtures
