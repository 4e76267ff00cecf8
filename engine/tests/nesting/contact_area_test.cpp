// The contact score: how much of a part's outline, grown by the reach, lies
// against its neighbours or past the sheet's edges, worked out by hand for
// squares.
#include "sheetmetal/nesting/contact_area.hpp"

#include <gtest/gtest.h>

#include "grid_paths.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;
using sm::geometry::GridBox;
using sm::geometry::GridPaths;

GridPaths rect(double x, double y, double w, double h) {
  return {mm({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}})};
}

TEST(ContactArea, CountsTheReachAlongNeighboursAndPastTheSheetEdgesOnce) {
  const GridBox sheet{0, 0, 100 * MM, 100 * MM};
  const GridPaths right = rect(50, 40, 10, 10), twin = right, below = rect(30, 10, 40, 20),
                  side = rect(50, 25, 10, 30), above = rect(0, 10, 10, 5);
  struct Case {
    const char* name;
    double x, y;
    std::vector<const GridPaths*> near;
    double area;  // mm², the grown square being 12 x 12
  };
  const std::vector<Case> cases{
      {"alone in the middle", 40, 40, {}, 0},
      {"neighbours out of reach", 20, 70, {&right}, 0},
      {"along a neighbour's side", 40, 40, {&right}, 10},
      {"two neighbours on one another count once", 40, 40, {&right, &twin}, 10},
      {"on a neighbour and beside another, their common corner once", 40, 30, {&below, &side}, 12 + 12 - 1},
      {"in the sheet's corner", 0, 0, {}, 12 * 12 - 11 * 11},
      {"in the corner and under a neighbour", 0, 0, {&above}, 12 * 12 - 11 * 11 + 10},
  };
  for (const Case& c : cases) {
    const GridPaths grown = reachOutline(rect(c.x, c.y, 10, 10), 1 * MM);
    EXPECT_NEAR(contactArea(grown, c.near, sheet) / (MM * MM), c.area, 1e-9) << c.name;
  }
}

}  // namespace
