#include "sheetmetal/geometry/clipper_adapter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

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

GridPath gridRect(double x0, double y0, double x1, double y1) {
  return toGridPath({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

double areaMm2(const GridPaths& paths) {
  double sum = 0;
  for (const auto& p : paths) sum += gridArea(p);
  return sum / (GRID_PER_MM * GRID_PER_MM);
}

double lengthMm(const GridPaths& paths) {
  double sum = 0;
  for (const auto& p : paths)
    for (size_t i = 1; i < p.size(); ++i)
      sum += std::hypot(double(p[i].X - p[i - 1].X), double(p[i].Y - p[i - 1].Y)) / GRID_PER_MM;
  return sum;
}

TEST(ClipperOperations, BooleanAreasMatchTheSolids) {
  const GridPaths a{gridRect(0, 0, 10, 10)};
  const GridPaths b{gridRect(5, 5, 15, 15)};
  // A square with a square hole, the hole wound the same way: only even-odd sees the hole.
  const GridPaths ring{gridRect(0, 0, 10, 10), gridRect(2, 2, 8, 8)};
  EXPECT_DOUBLE_EQ(areaMm2(intersection(a, b, Fill::EvenOdd)), 25);
  EXPECT_DOUBLE_EQ(areaMm2(unite({a[0], b[0]}, Fill::NonZero)), 175);
  EXPECT_DOUBLE_EQ(areaMm2(difference(a, b, Fill::EvenOdd)), 75);
  EXPECT_DOUBLE_EQ(areaMm2(intersection(ring, {gridRect(4, 4, 6, 6)}, Fill::EvenOdd)), 0);
  EXPECT_DOUBLE_EQ(areaMm2(intersection(ring, {gridRect(4, 4, 6, 6)}, Fill::NonZero)), 4);
  // Squares that only touch along an edge share no area.
  EXPECT_DOUBLE_EQ(areaMm2(intersection(a, {gridRect(10, 0, 20, 10)}, Fill::EvenOdd)), 0);
}

TEST(ClipperOperations, RoundOffsetGrowsByTheRoundedCornerArea) {
  // A 10 x 10 square grown by 1 mm: 100 + 4 * 10 + pi; shrunk: 8 x 8.
  const GridPaths square{gridRect(0, 0, 10, 10)};
  const double tolerance = 0.002 * GRID_PER_MM;
  const GridPaths grown = offsetRound(square, GRID_PER_MM, {2, tolerance});
  ASSERT_EQ(grown.size(), 1u);
  EXPECT_NEAR(areaMm2(grown), 140 + M_PI, 0.01);
  const GridBox box = gridBox(grown);
  EXPECT_EQ(box.minX, -10000);
  EXPECT_EQ(box.maxY, 110000);
  EXPECT_NEAR(areaMm2(offsetRound(square, -GRID_PER_MM, {2, tolerance})), 64, 1e-9);
  EXPECT_TRUE(offsetRound(square, -6 * GRID_PER_MM, {2, tolerance}).empty());
  // Every vertex of a grown circle stays within the arc tolerance of the true offset.
  GridPath circle;
  for (int i = 0; i < 64; ++i)
    circle.push_back({toGrid(20 * std::cos(i * M_PI / 32)), toGrid(20 * std::sin(i * M_PI / 32))});
  const GridPaths ring = offsetRound({circle}, 5 * GRID_PER_MM, {2, tolerance});
  ASSERT_EQ(ring.size(), 1u);
  for (const auto& p : ring[0]) {
    const double r = std::hypot(double(p.X), double(p.Y)) / GRID_PER_MM;
    EXPECT_GE(r, 25 * std::cos(M_PI / 64) - 0.01);
    EXPECT_LE(r, 25.0001);
  }
}

TEST(ClipperOperations, OpenPathsKeepOnlyThePiecesInside) {
  const GridPaths ring{gridRect(0, 0, 10, 10), gridRect(2, 2, 8, 8)};
  const GridPaths across{toGridPath({{-5, 5}, {15, 5}})};
  EXPECT_NEAR(lengthMm(clipOpenPaths(across, ring, Fill::EvenOdd)), 4, 1e-9);
  EXPECT_EQ(clipOpenPaths(across, ring, Fill::EvenOdd).size(), 2u);
  EXPECT_NEAR(lengthMm(clipOpenPaths(across, {ring[0]}, Fill::EvenOdd)), 10, 1e-9);
  EXPECT_TRUE(clipOpenPaths({toGridPath({{-5, 20}, {15, 20}})}, ring, Fill::EvenOdd).empty());
}

TEST(ClipperOperations, CleanPolygonDropsNearDuplicatesAndNearCollinearPoints) {
  const GridPath noisy{{0, 0}, {50000, 1}, {100000, 0}, {100000, 100000}, {100001, 100000}, {0, 100000}};
  const GridPath clean = cleanPolygon(noisy);
  EXPECT_EQ(clean.size(), 4u);
  EXPECT_NEAR(std::fabs(gridArea(clean)), 1e10, 1e6);
  EXPECT_TRUE(cleanPolygon(GridPath{{0, 0}, {1, 0}, {2, 1}}).empty());
}

TEST(ClipperOperations, MinkowskiSumIsTheFilledSum) {
  // Two squares add up to a square; an L plus a small square fills its notch partly.
  const GridPath two = gridRect(0, 0, 2, 2);
  const GridPath three = gridRect(0, 0, 3, 3);
  const GridPaths squares = minkowskiSum(two, three);
  EXPECT_DOUBLE_EQ(areaMm2(squares), 25);
  const GridPath ell = toGridPath({{0, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}});
  const GridPaths sum = minkowskiSum(ell, two);
  const GridBox box = gridBox(sum);
  EXPECT_EQ(box.maxX, 120000);
  EXPECT_EQ(box.maxY, 120000);
  // L of area 36 grown by a 2 x 2 square: 12 x 12 minus the 8 x 8 notch left open at (4..12, 4..12).
  EXPECT_DOUBLE_EQ(areaMm2(sum), 144 - 64);
  // Negated pattern: positions where a square touches but does not enter the other.
  const GridPaths nfp = minkowskiSum(three, negated(two));
  const GridBox nbox = gridBox(nfp);
  EXPECT_EQ(nbox.minX, -20000);
  EXPECT_EQ(nbox.maxX, 30000);
}

TEST(ClipperOperations, ConvexHullIsCounterClockwiseWithoutCollinearPoints) {
  const GridPath ell = toGridPath({{0, 0}, {5, 0}, {10, 0}, {10, 2}, {2, 2}, {2, 10}, {0, 10}});
  const GridPath hull = convexHull({ell});
  EXPECT_EQ(hull.size(), 5u);  // (5, 0) on the bottom edge is dropped
  EXPECT_GT(gridArea(hull), 0);
  EXPECT_DOUBLE_EQ(gridArea(hull) / 1e8, 100 - 32);
}

}  // namespace

// Every point of the box lies inside the same contours before and after
// trimming (asked of Clipper's own point test), with fewer vertices: a
// boundary wrapping round the box's corner outside it, a ring reaching out
// on one side, a contour wholly beyond one side (dropped).
TEST(ClipperTrim, PointsOfTheBoxKeepTheirSideOfEveryContour) {
  const GridBox box{0, 0, 100, 100};
  struct Case {
    const char* name;
    GridPaths paths;
    size_t vertices;  // at most, after trimming
  };
  const std::vector<Case> cases{
      {"round the corner",
       {{{50, 50}, {-20, 60}, {-30, 10}, {-40, -30}, {-10, -40}, {30, -20}, {60, 40}}},
       5},
      {"ring out to the right",
       {{{20, 20}, {300, 20}, {320, 50}, {300, 80}, {20, 80}},
        {{40, 40}, {40, 60}, {250, 60}, {260, 50}, {250, 40}}},
       8},
      {"beyond the top", {{{10, 120}, {90, 130}, {50, 200}}}, 0},
  };
  for (const Case& c : cases) {
    const GridPaths trimmed = sm::geometry::trimmedOutside(c.paths, box);
    size_t before = 0, after = 0;
    for (const auto& p : c.paths) before += p.size();
    for (const auto& p : trimmed) after += p.size();
    EXPECT_LE(after, c.vertices) << c.name;
    EXPECT_LT(after, before) << c.name;
    for (ClipperLib::cInt x = box.minX; x <= box.maxX; x += 5)
      for (ClipperLib::cInt y = box.minY; y <= box.maxY; y += 5) {
        int inBefore = 0, inAfter = 0;
        for (const auto& p : c.paths) inBefore += ClipperLib::PointInPolygon({x, y}, p) != 0;
        for (const auto& p : trimmed) inAfter += ClipperLib::PointInPolygon({x, y}, p) != 0;
        EXPECT_EQ(inBefore % 2, inAfter % 2) << c.name << " at " << x << ", " << y;
      }
  }
}

// The turn's sign against the cross product in 128 bits, on both sides of
// where 64-bit products would overflow: just under and at 2^31 apart, far
// past it, and points in line that a rounded product would call turned.
TEST(ClipperTurn, SignHoldsOnEitherSideOf64BitProducts) {
  constexpr ClipperLib::cInt B = ClipperLib::cInt{1} << 31;
  constexpr ClipperLib::cInt HUGE_ = ClipperLib::cInt{1} << 61;
  struct Case {
    GridPoint o, a, b;
  };
  const std::vector<Case> cases{
      {{0, 0}, {10, 0}, {0, 10}},
      {{0, 0}, {B - 1, B - 2}, {B - 2, B - 1}},
      {{0, 0}, {B, B - 1}, {B - 1, B}},
      {{-B, -B}, {B, B - 1}, {B - 1, B}},
      {{0, 0}, {HUGE_, HUGE_ - 1}, {HUGE_ - 1, HUGE_}},
      {{0, 0}, {HUGE_, 3}, {HUGE_ - 1, 3}},
      {{0, 0}, {3 * B, 3 * B + 3}, {B, B + 1}},
      {{5, 5}, {5 + 2 * B, 5 + 4 * B}, {5 + B, 5 + 2 * B}},
      {{7, -3}, {7 - (B - 1), -3 + (B - 1)}, {7 + (B - 1), -3 - (B - 1)}},
  };
  for (const Case& c : cases)
    for (const auto& [o, a, b] : {std::tuple{c.o, c.a, c.b}, std::tuple{c.o, c.b, c.a}}) {
      const __int128 cross =
          static_cast<__int128>(a.X - o.X) * (b.Y - o.Y) - static_cast<__int128>(a.Y - o.Y) * (b.X - o.X);
      const int expected = cross > 0 ? 1 : cross < 0 ? -1 : 0;
      EXPECT_EQ(sm::geometry::turn(o, a, b), expected)
          << static_cast<long long>(a.X) << "," << static_cast<long long>(a.Y) << " / "
          << static_cast<long long>(b.X) << "," << static_cast<long long>(b.Y);
    }
}
