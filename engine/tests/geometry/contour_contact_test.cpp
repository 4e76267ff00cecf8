/*
 * Tests boundariesMeet, regionsApart and insideEvenOdd on integer grid contours. Hand-picked pairs
 * cross, touch at a corner, an edge or a vertex, nest, sit in a hole, or lie apart. Each pair is
 * asked in both orders, and regionsApart is given each side's gridBox with its paths. Thousands of
 * random star polygons then cross-check every "apart" verdict against the area of their even-odd
 * intersection.
 */
#include "sheetmetal/geometry/contour_contact.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace sm::geometry;

// Counter-clockwise square with its lower-left corner at (x, y).
GridPath square(ClipperLib::cInt x, ClipperLib::cInt y, ClipperLib::cInt side) {
  return {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
}

struct ContactCase {
  const char* name;
  GridPaths a, b;
  // meet: the boundaries share at least one point; apart: the regions share no area. A small
  // square nested inside another is neither.
  bool meet, apart;
};

TEST(ContourContact, TellsTouchingCrossingNestedAndApart) {
  const GridPath outer = square(0, 0, 100);
  const GridPath hole = square(20, 20, 60);
  // Frames are an outer square plus an inner one, read even-odd as a square with a hole; the last
  // case uses coordinates near ±1e11.
  const ContactCase cases[] = {
      {"crossing squares", {square(0, 0, 10)}, {square(5, 5, 10)}, true, false},
      {"corner to corner", {square(0, 0, 10)}, {square(10, 10, 10)}, true, false},
      {"edge along edge", {square(0, 0, 10)}, {square(10, 3, 4)}, true, false},
      {"vertex on an edge", {square(0, 0, 10)}, {{{10, 5}, {20, 0}, {20, 10}}}, true, false},
      {"apart, boxes overlapping",
       {{{0, 0}, {100, 0}, {0, 100}}},
       {{{100, 100}, {100, 2}, {2, 100}}},
       false,
       true},
      {"far apart", {square(0, 0, 10)}, {square(1000, 1000, 10)}, false, true},
      {"small one inside", {outer}, {square(40, 40, 5)}, false, false},
      {"inside the hole of a frame", {outer, hole}, {square(40, 40, 5)}, false, true},
      {"frame inside a larger frame's hole",
       {square(30, 30, 40), square(40, 40, 20)},
       {outer, hole},
       false,
       true},
      {"huge coordinates crossing",
       {square(-100000000000, -100000000000, 200000000000)},
       {{{-100000000000, 0}, {100000000000, 1}, {0, 100000000000}}},
       true,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boundariesMeet(c.a, c.b), c.meet) << c.name;
    EXPECT_EQ(boundariesMeet(c.b, c.a), c.meet) << c.name;
    // regionsApart takes each side's own box, so a wrong box would change the answer without any
    // change to the paths.
    EXPECT_EQ(regionsApart(c.a, gridBox(c.a), c.b, gridBox(c.b)), c.apart) << c.name;
    EXPECT_EQ(regionsApart(c.b, gridBox(c.b), c.a, gridBox(c.a)), c.apart) << c.name;
  }
}

TEST(ContourContact, InsideIsEvenOdd) {
  const GridPaths frame{square(0, 0, 100), square(20, 20, 60)};
  // (10, 10) lies between the frame's two squares, so even-odd counts it as inside; (50, 50) in
  // the hole is outside.
  EXPECT_TRUE(insideEvenOdd({10, 10}, frame));
  EXPECT_FALSE(insideEvenOdd({50, 50}, frame));
  EXPECT_FALSE(insideEvenOdd({150, 50}, frame));
  EXPECT_TRUE(insideEvenOdd({50, 10}, {{{0, 0}, {100, 0}, {50, 100}}}));
  // At y = 50 the triangle's left edge runs through x = 25, so (0, 50) lies outside it.
  EXPECT_FALSE(insideEvenOdd({0, 50}, {{{0, 0}, {100, 0}, {50, 100}}}));
}

// Random star polygons on a coarse grid, so that touching and shared edges
// come up often: wherever the test calls two regions apart, the polygon
// library finds no shared area.
GridPath star(std::mt19937& rng, ClipperLib::cInt cx, ClipperLib::cInt cy) {
  // Radii of 2 to 12 grid units with 3 to 9 vertices keep the shapes small, so shared vertices and
  // collinear edges come up often after rounding.
  std::uniform_int_distribution<int> radius(2, 12), count(3, 9);
  const int n = count(rng);
  GridPath p;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    const int r = radius(rng);
    p.push_back({cx + static_cast<ClipperLib::cInt>(std::lround(r * std::cos(a))),
                 cy + static_cast<ClipperLib::cInt>(std::lround(r * std::sin(a)))});
  }
  return p;
}

TEST(ContourContact, ApartOnlyWhenThePolygonLibraryFindsNoSharedArea) {
  // A fixed seed makes each run draw the same 4000 pairs.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> offset(-20, 20);
  int apart = 0, shared = 0;
  for (int k = 0; k < 4000; ++k) {
    const GridPaths a{star(rng, 0, 0)};
    GridPaths b{star(rng, offset(rng), offset(rng))};
    // Every third case gives b two stars; under even-odd fill, their overlap becomes a hole in b.
    if (k % 3 == 0) b.push_back(star(rng, offset(rng), offset(rng)));
    double area = 0;
    // Pieces may come back in either winding, so their absolute areas are summed.
    for (const auto& piece : intersection(a, b, Fill::EvenOdd)) area += std::fabs(gridArea(piece));
    if (regionsApart(a, gridBox(a), b, gridBox(b))) {
      ++apart;
      // The area must be exactly zero: touching regions have no shared area at all.
      EXPECT_EQ(area, 0) << "case " << k;
    } else if (area > 0) {
      ++shared;
    }
  }
  // Both outcomes came up, so the comparison above was not empty.
  EXPECT_GT(apart, 100);
  // Cases that are neither apart nor sharing area count toward neither total.
  EXPECT_GT(shared, 100);
}

}  // namespace
