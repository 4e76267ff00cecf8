// Outlines on the placer's grid, written in millimetres.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting::test {

constexpr long long MM = 10000;  // grid units

inline geometry::GridPath mm(std::vector<std::pair<double, double>> pts) {
  geometry::GridPath out;
  for (auto [x, y] : pts) out.emplace_back(std::llround(x * MM), std::llround(y * MM));
  return out;
}

// The area two outlines give when clipped (an intersection: how much they overlap).
inline double clippedArea(const geometry::GridPath& a, const geometry::GridPath& b,
                          ClipperLib::ClipType type) {
  ClipperLib::Clipper c;
  c.AddPath(a, ClipperLib::ptSubject, true);
  c.AddPath(b, ClipperLib::ptClip, true);
  geometry::GridPaths out;
  c.Execute(type, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0;
  for (const auto& p : out) area += ClipperLib::Area(p);
  return area;
}

}  // namespace sm::nesting::test
