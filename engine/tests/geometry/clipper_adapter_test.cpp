#include "sheetmetal/geometry/clipper_adapter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace sm::geometry;

TEST(ClipperGrid, RoundsToTenThousandthsOfAMillimetre) {
  const std::pair<double, ClipperLib::cInt> cases[] = {
      {0, 0},        {1, 10000},     {-1, -10000},      {1.23456789, 12346}, {0.00005, 1},
      {-0.00005, 0}, {-0.00015, -1}, {0.1 + 0.2, 3000}, {1e7, 100000000000}, {-1e7, -100000000000},
  };
  for (auto [mm, grid] : cases) EXPECT_EQ(toGrid(mm), grid) << mm;
  for (double mm : {0.0001, 12.3456, -9999999.9999}) EXPECT_EQ(fromGrid(toGrid(mm)), mm);
}

TEST(ClipperGrid, RefusesWhatTheGridCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double mm : {nan, inf, -inf, 1e12, -1e12}) {
    try {
      toGrid(mm);
      ADD_FAILURE() << mm;
    } catch (const sm::sheet::GeometryError& e) {
      EXPECT_STREQ(e.what(), "几何坐标超出有效范围");
    }
  }
  EXPECT_NO_THROW(toGrid(9e11));
}

struct AreaCase {
  const char* name;
  Polygon polygon;
  double area;
  bool counterClockwise;
};

TEST(ClipperPolygons, AreaAndOrientation) {
  const AreaCase cases[] = {
      {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1, true},
      {"clockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, -1, false},
      {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 6, true},
      {"far from the origin", {{1e7 - 1, 1e7 - 1}, {1e7, 1e7 - 1}, {1e7, 1e7}, {1e7 - 1, 1e7}}, 1, true},
      // 0.00004 mm rounds away: the grid sees a 1 x 1 square.
      {"below the grid step", {{0.00004, 0}, {1, 0}, {1, 1.00004}, {0, 1}}, 1, true},
      {"notched", {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}}, 88, true},
      {"empty", {}, 0, true},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(polygonArea(c.polygon), c.area) << c.name;
    EXPECT_EQ(counterClockwise(c.polygon), c.counterClockwise) << c.name;
  }
}

}  // namespace
