// Plan view of a square-to-round transition: the generator lines from the
// rectangle corner to the circle with their true lengths, and the naming of
// any generator line by its quadrant and circle angle.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sheetmetal/kernel/sq2r.hpp"

namespace sm::drawing {

// (cx, cy): the rectangle corner; (px, py): the circle point.
struct PlanLine {
  std::string name;
  double len = 0, cx = 0, cy = 0, px = 0, py = 0;
};

struct SquareRoundPlan {
  std::vector<PlanLine> lines;
  std::function<std::string(int q, double phi)> name;  // q 1…4, phi in degrees
};

SquareRoundPlan squareRoundPlan(const sm::kernel::Sq2rModel& m, double L, double W, int n,
                                const std::vector<std::string>& longNames,
                                const std::vector<std::string>& wideNames);
SquareRoundPlan offsetSquareRoundPlan(const sm::kernel::Sq2rOffModel& m, double W);

}  // namespace sm::drawing
