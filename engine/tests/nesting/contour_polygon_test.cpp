/*
 * Checks that contourPolygon turns a closed ring of sheet path segments into a grid polygon. A
 * square comes back counter-clockwise with its area in grid units. A circle is cut into chords
 * whose count follows from NEST_TOL. Bad contours are refused with a message naming the layer and
 * the point where they fail. selfIntersects is tried directly on shapes that touch or run
 * collinear without crossing. Grid coordinates here are millimetres times 1e4, so one square
 * millimetre is 1e8 grid units.
 */
#include "sheetmetal/nesting/contour_polygon.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "nest_fixtures.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;
using sm::sheet::PathSegment;
using sm::sheet::Point;

// Closes the ring through the modulo: the last segment runs from the final point back to the
// first. A single point gives one zero-length segment onto itself.
std::vector<PathSegment> ring(std::vector<Point> pts) {
  std::vector<PathSegment> out;
  for (size_t i = 0; i < pts.size(); ++i) out.push_back({pts[i], pts[(i + 1) % pts.size()], {}, false});
  return out;
}

// The points run clockwise, up the left side first, so a positive area shows the result was turned
// round. 10 × 10 mm at 1e4 grid units per mm gives 100 × 1e8.
TEST(ContourPolygon, SquareComesBackCounterClockwiseOnTheGrid) {
  const auto poly = contourPolygon(ring({{0, 0}, {0, 10}, {10, 10}, {10, 0}}));
  ASSERT_EQ(poly.size(), 4u);
  EXPECT_GT(sm::geometry::gridArea(poly), 0);
  EXPECT_DOUBLE_EQ(sm::geometry::gridArea(poly), 100e8);
}

TEST(ContourPolygon, CircleChordsStayWithinTheTolerance) {
  // Sampled points lie on the circle (within a grid step); chord midpoints sag at most 0.002 mm.
  const auto segs = sm::sheet::segments(circle(3, 4, 50));
  const auto poly = contourPolygon(segs);
  // A chord spanning angle t on radius r sags by r(1 − cos(t/2)), so t = 2·acos(1 − tol/r) is the
  // widest chord within tolerance. The expected count rounds half a turn up to whole chords and
  // doubles it.
  const double step = 2 * std::acos(1 - NEST_TOL / 50);
  EXPECT_EQ(poly.size(), 2 * static_cast<size_t>(std::ceil(M_PI / step)));
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % poly.size()];
    // Each vertex, brought back to millimetres and to the centre (3, 4), must lie on the 50 mm
    // radius within 1e-4 mm, one grid step.
    EXPECT_NEAR(std::hypot(a.X / 1e4 - 3, a.Y / 1e4 - 4), 50, 1e-4);
    const double mx = (a.X + b.X) / 2e4 - 3, my = (a.Y + b.Y) / 2e4 - 4;
    EXPECT_LE(50 - std::hypot(mx, my), NEST_TOL + 1e-4);
  }
  EXPECT_NEAR(std::fabs(sm::geometry::gridArea(poly)) / 1e8, M_PI * 2500, M_PI * 2500 * 1e-4);
}

TEST(ContourPolygon, RefusalsSayWhereTheContourFails) {
  struct Case {
    const char* name;
    std::vector<PathSegment> path;
    double tolerance;
    std::string message;
  };
  const std::string crossing = "切割要求无自交的闭合轮廓：图层 CUT 的轮廓在 ";
  const Case cases[] = {
      {"bow tie", ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), NEST_TOL, crossing + "(5, 5) mm 处自交"},
      {"bow tie off the grid", ring({{0, 0}, {3, 1}, {3, 0}, {0, 1.5}}), NEST_TOL,
       crossing + "(1.8, 0.6) mm 处自交"},
      {"figure eight touching at a vertex", ring({{0, 0}, {5, 5}, {10, 0}, {10, 10}, {5, 5}, {0, 10}}),
       NEST_TOL, crossing + "(5, 5) mm 处自交"},
      {"spike retracing an edge", ring({{0, 0}, {10, 0}, {10, 10}, {10, 20}, {10, 10}, {0, 10}}), NEST_TOL,
       crossing + "(10, 10) mm 处自交"},
      {"flat", ring({{2, 1}, {5, 1}, {10, 1}}), NEST_TOL, crossing + "(2, 1) mm 处自交"},
      {"two points", ring({{0, 0}, {0.00001, 0}}), NEST_TOL, crossing + "(0, 0) mm 处没有围成面积"},
      {"beyond 1e7 mm", ring({{0, 0}, {2e7, 0}, {0, 10}}), NEST_TOL, CONTOUR_OUT_OF_RANGE},
      {"too many chords", sm::sheet::segments(circle(0, 0, 1000)), 1e-6, CONTOUR_TOO_COMPLEX},
      {"no tolerance", sm::sheet::segments(circle(0, 0, 1000)), 0, CONTOUR_TOO_COMPLEX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(messageOf([&] { contourPolygon(c.path, c.tolerance); }), c.message) << c.name;
  // The layer name passed as the third argument replaces CUT in the message.
  EXPECT_EQ(messageOf([&] {
              contourPolygon(ring({{0, 0}, {10, 10}, {10, 0}, {0, 10}}), NEST_TOL, "外框");
            }),
            "切割要求无自交的闭合轮廓：图层 外框 的轮廓在 (5, 5) mm 处自交");
}

TEST(ContourPolygon, SharedVertexOfNeighboursAndANotchAreFine) {
  // A deep notch whose sides come within one grid step stays simple.
  EXPECT_NO_THROW(
      contourPolygon(ring({{0, 0}, {10, 0}, {10, 10}, {5.0001, 10}, {5.0001, 1}, {5, 1}, {5, 10}, {0, 10}})));
  EXPECT_FALSE(selfIntersects({{0, 0}, {10, 0}, {10, 10}}));
  // Collinear edges far apart on one line do not meet.
  EXPECT_FALSE(selfIntersects({{0, 0}, {30, 0}, {30, 10}, {20, 10}, {20, 5}, {10, 5}, {10, 10}, {0, 10}}));
}

}  // namespace
