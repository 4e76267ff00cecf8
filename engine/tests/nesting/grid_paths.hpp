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

}  // namespace sm::nesting::test
