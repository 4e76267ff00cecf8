// Cutting a part in two: halves checked by shapely from their cut lines
// alone, seams only where material lies on both sides of the line.
#include <gtest/gtest.h>

#include "nest_fixtures.hpp"
#include "shapely_regions.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;
using sm::sheet::SheetEntity;

constexpr double HOLE_AREA = 3.141592653589793 * 100;

TEST(SplitGeometry, HalvesAreSingleClosedRegionsWithSeams) {
  NestingLayout l({1000, 1000});
  l.addEntities({rect(0, 0, 100, 100)}, "sq");
  l.addEntities({rect(0, 0, 100, 100), circle(50, 50, 10)}, "ring");
  l.move("ring", 300, 0);
  const auto square = split(l, "sq", {30, 0, 90});
  const auto ring = split(l, "ring", {350, 0, 90});
  EXPECT_EQ(square[0].id, "sq-A");
  EXPECT_EQ(square[1].id, "sq-B");
  std::vector<std::string> order;
  for (const auto& p : l.parts) order.push_back(p.id);
  EXPECT_EQ(order, (std::vector<std::string>{"sq-A", "sq-B", "ring-A", "ring-B"}));

  const auto regions = shapelyRegions({{"a", *square[0].entities},
                                       {"b", *square[1].entities},
                                       {"ringA", *ring[0].entities},
                                       {"ringB", *ring[1].entities}});
  struct Expect {
    const char* name;
    double area, x0, x1;
  } expect[] = {{"a", 3000, 0, 30},
                {"b", 7000, 30, 100},
                {"ringA", 5000 - HOLE_AREA / 2, 300, 350},
                {"ringB", 5000 - HOLE_AREA / 2, 350, 400}};
  for (const auto& e : expect) {
    const auto& c = regions["cases"][e.name];
    EXPECT_EQ(c["faces"], 1) << e.name;  // one closed region, no seam across the hole
    EXPECT_NEAR(c["unionArea"].get<double>(), e.area, 0.5) << e.name;
    EXPECT_NEAR(c["unionBounds"][0].get<double>(), e.x0, 1e-9) << e.name;
    EXPECT_NEAR(c["unionBounds"][2].get<double>(), e.x1, 1e-9) << e.name;
    EXPECT_NEAR(c["unionBounds"][1].get<double>(), 0, 1e-9) << e.name;
    EXPECT_NEAR(c["unionBounds"][3].get<double>(), 100, 1e-9) << e.name;
  }
  // Halves are placed at identity, carry nothing of the cut part, and cut cleanly.
  EXPECT_TRUE(ring[0].source.is_null());
  EXPECT_EQ(ring[0].transform.dx, 0);
  EXPECT_TRUE(overlapReport(layoutCutPaths(l)).empty());
}

TEST(SplitGeometry, SeamsOnlyWhereMaterialLiesOnBothSides) {
  // The line runs along the square's left edge into nothing: no material on side A.
  EXPECT_EQ(messageOf([] { splitGeometry({rect(0, 0, 100, 100)}, {0, 0, 90}); }), CUT_LINE_MISSES);
  EXPECT_EQ(messageOf([] { splitGeometry({rect(0, 0, 100, 100)}, {200, 0, 90}); }), CUT_LINE_MISSES);
  EXPECT_EQ(messageOf([] { splitGeometry({rect(0, 0, 100, 100)}, {NAN, 0, 90}); }), CUT_LINE_INVALID);
  EXPECT_EQ(messageOf([] {
              splitGeometry({rect(0, 0, 100, 100), circle(50, 50, 10)}, {0, 60, 0});
            }),
            CUT_LINE_TANGENT);
  // A tangent arc on another layer is only marking: it is cut, never refused.
  SheetEntity mark = circle(50, 50, 10);
  mark.layer = "MARK";
  EXPECT_NO_THROW(splitGeometry({rect(0, 0, 100, 100), mark}, {0, 60, 0}));

  // An open cut crossing the line adds nothing: the seams span the square once.
  const auto sides = splitGeometry({rect(0, 0, 100, 100), line(20, 50, 80, 50)}, {50, 0, 90});
  double seamLength = 0;
  for (const auto& e : sides.a)
    if (e.type == "LINE" && std::fabs(e.points[0].x - 50) < 1e-9 && std::fabs(e.points[1].x - 50) < 1e-9)
      seamLength += std::fabs(e.points[1].y - e.points[0].y);
  EXPECT_NEAR(seamLength, 100, 1e-9);
  // Through a hole, seams stop at the hole: two on each side.
  const auto holed = splitGeometry({rect(0, 0, 100, 100), circle(50, 50, 10)}, {50, 0, 90});
  int seams = 0;
  for (const auto& e : holed.b)
    seams += e.type == "LINE" && std::fabs(e.points[0].x - 50) < 1e-9 && std::fabs(e.points[1].x - 50) < 1e-9;
  EXPECT_EQ(seams, 2);
}

TEST(SplitGeometry, HalfIdsAvoidTakenIds) {
  NestingLayout l({1000, 1000});
  l.addEntities({rect(0, 0, 100, 100)}, "p");
  l.addEntities({rect(0, 0, 10, 10)}, "p-A");
  l.move("p-A", 500, 500);
  l.tray.push_back(l.parts.back());
  l.tray.back().id = "p-A-2";
  const auto halves = split(l, "p", {50, 0, 90});
  EXPECT_EQ(halves[0].id, "p-A-3");
  EXPECT_EQ(halves[1].id, "p-B");
  EXPECT_EQ(messageOf([&] { split(l, "gone", {0, 0, 0}); }), "零件不存在：gone");
}

}  // namespace
