// Holes offered as room, and where a convex outline fits inside one, checked
// by clipping the placed outline against the hole.
#include "sheetmetal/nesting/pockets.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sm::nesting;
using sm::geometry::GridPath;
using sm::geometry::GridPaths;
using sm::geometry::convexHull;
using sm::geometry::GridPoint;

// The square's corner is at (x, y) and its points run counterclockwise with y up.
GridPath square(ClipperLib::cInt x, ClipperLib::cInt y, ClipperLib::cInt size) {
  return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

// A regular n-gon standing in for a circle, with points rounded to the nearest grid unit.
// clockwise reverses the angle order; i = 0 then gives 2π, the same point as angle 0.
GridPath circleOf(double cx, double cy, double r, int n, bool clockwise = false) {
  GridPath c;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * (clockwise ? n - i : i) / n;
    c.push_back({std::llround(cx + r * std::cos(a)), std::llround(cy + r * std::sin(a))});
  }
  return c;
}

// The expected values are indexes into polys. The ring's inner circle is drawn clockwise. "hole
// drawn first" shows that path order does not decide which path is the hole. An island makes a
// hole not empty, and the L-shaped hole is not convex.
TEST(Pockets, OnlyEmptyConvexHolesAreOffered) {
  const GridPath lHole{{100, 100}, {800, 100}, {800, 300}, {300, 300}, {300, 800}, {100, 800}};
  struct Case {
    const char* name;
    GridPaths polys;
    std::vector<size_t> holes;
  };
  for (const Case& c : std::vector<Case>{
           {"plain square", {square(0, 0, 1000)}, {}},
           {"ring", {circleOf(0, 0, 1000, 64), circleOf(0, 0, 600, 48, true)}, {1}},
           {"hole drawn first", {circleOf(0, 0, 600, 48), circleOf(0, 0, 1000, 64)}, {0}},
           {"two holes", {square(0, 0, 1000), square(100, 100, 200), square(500, 500, 300)}, {1, 2}},
           {"island in the hole", {square(0, 0, 1000), square(100, 100, 800), square(400, 400, 100)}, {}},
           {"L-shaped hole", {square(0, 0, 1000), lHole}, {}},
       })
    EXPECT_EQ(emptyConvexHoles(c.polys), c.holes) << c.name;
}

// The outline at `t` lies inside the hole: nothing of it is left outside.
bool fitsAt(const GridPath& hole, const GridPath& outline, const GridPoint& t) {
  // The outline is moved on a copy, and the hole is left as it is.
  GridPath moved = outline;
  for (auto& p : moved) {
    p.X += t.X;
    p.Y += t.Y;
  }
  ClipperLib::Clipper c;
  c.AddPath(moved, ClipperLib::ptSubject, true);
  c.AddPath(hole, ClipperLib::ptClip, true);
  GridPaths outside;
  // Outline minus hole under non-zero filling. Any area left over is part of the outline sticking
  // out of the hole.
  c.Execute(ClipperLib::ctDifference, outside, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0;
  for (const auto& p : outside) area += std::abs(ClipperLib::Area(p));
  return area < 1e-9;
}

// The moving paths are reduced to their convex hull. Each vertex of the fit is a translation to
// test.
TEST(Pockets, EveryCornerOfTheFitKeepsTheOutlineInsideAndTooLargeFitsNowhere) {
  struct Case {
    const char* name;
    GridPath hole;
    GridPaths moving;
    bool fits;
  };
  // A right triangle with legs 3000 and 2000, placed inside a circle of radius 3000.
  const GridPath triangle{{0, 0}, {3000, 0}, {0, 2000}};
  for (const Case& c : std::vector<Case>{
           {"square in a square", square(0, 0, 10000), {square(0, 0, 4000)}, true},
           {"exact fit", square(5000, 5000, 4000), {square(0, 0, 4000)}, true},
           {"square in a circle", circleOf(50000, 50000, 10000, 400), {square(-999, 0, 7000)}, true},
           {"circle in a clockwise circle",
            circleOf(0, 0, 10000, 1000, true),
            {circleOf(7, 3, 9000, 200)},
            true},
           {"triangle in a circle", circleOf(0, 0, 3000, 300), {triangle}, true},
           {"square wider than the circle's inside",
            circleOf(0, 0, 10000, 400),
            {square(0, 0, 14200)},
            false},
           {"longer than the hole", square(0, 0, 10000), {{{0, 0}, {10001, 0}, {10001, 10}, {0, 10}}}, false},
       }) {
    const GridPath hull = convexHull(c.moving);
    const GridPath fit = insideFit(c.hole, hull);
    // The fit is empty exactly when nothing fits. The 14200 square has a diagonal of about 20082,
    // more than the circle's 20000 diameter, and 10001 is longer than the 10000 hole.
    EXPECT_EQ(!fit.empty(), c.fits) << c.name;
    // Every vertex of the fit must keep the whole hull inside the hole.
    for (const GridPoint& t : fit)
      EXPECT_TRUE(fitsAt(c.hole, hull, t)) << c.name << " at " << t.X << ", " << t.Y;
  }
}

TEST(Pockets, TheFitOfASquareInASquareIsTheRoomLeft) {
  // The hole spans 1000 to 11000 by 2000 to 12000, and the 4000 square is placed by its corner, so
  // its corner can move over 1000 to 7000 by 2000 to 8000.
  const GridPath fit = insideFit(square(1000, 2000, 10000), convexHull({square(0, 0, 4000)}));
  ASSERT_EQ(fit.size(), 4u);
  const auto box = sm::geometry::gridBox(fit);
  EXPECT_EQ(box.minX, 1000);
  EXPECT_EQ(box.minY, 2000);
  EXPECT_EQ(box.maxX, 7000);
  EXPECT_EQ(box.maxY, 8000);
}

}  // namespace
