/*
 * Checks the shared kernel helpers, each called directly on small hand-worked inputs. The helpers
 * cover station orders, racetrack sequences, wrap-around interpolation along a lapped strip,
 * triangle placement, polyline cleaning, line hits, signed area, bounding boxes, V marks, vector
 * helpers and the affine map of a triangle into space. expectNear compares 2D points one
 * coordinate at a time under a shared tolerance.
 */
#include "sheetmetal/kernel/common.hpp"

#include <gtest/gtest.h>

namespace sm::kernel {
namespace {

// Inputs are small exact numbers, so results should agree to rounding error.
constexpr double TOL = 1e-12;

void expectNear(Pt a, Pt b, double tol = TOL) {
  EXPECT_NEAR(a[0], b[0], tol);
  EXPECT_NEAR(a[1], b[1], tol);
}

TEST(StationOrders, TwelveAndSixteenGiveTheTableRows) {
  struct Case {
    std::vector<int> (*order)(int);
    int n;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {seqSide, 12, {3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 5, 4, 3}},
      {seqSide, 16, {4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4}},
      {seqTop, 12, {3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3}},
      {seqTop, 16, {4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4}},
      {seqEnd, 12, {0, 1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0}},
      {seqEnd, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const auto& c : cases) {
    const auto got = c.order(c.n);
    EXPECT_EQ(got, c.expected);
    // Every order starts and ends on the same station, so the strip closes; for n = 12 there are
    // 13 entries.
    EXPECT_EQ(got.front(), got.back());
  }
}

TEST(StationOrders, StadiumSequences) {
  const double p = 7.5, e = 40;
  const auto eleven = stadiumSeq(11, {4, 5, 6}, p, e);
  EXPECT_EQ(eleven.idx, (std::vector<int>{5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5}));
  ASSERT_EQ(eleven.pos.size(), 21u);
  // Eleven parts give 21 positions; the last equals two straight parts plus 16 pitches.
  EXPECT_NEAR(eleven.pos.back(), 2 * e + 16 * p, TOL);
  EXPECT_NEAR(eleven.pos[1], e / 2, TOL);

  const auto nine = stadiumSeq(9, {3, 4, 5}, p, e);
  EXPECT_EQ(nine.idx, (std::vector<int>{4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4}));
  EXPECT_NEAR(nine.pos.back(), 2 * e + 12 * p, TOL);
}

TEST(LapWrap, FollowsTheOtherEndOfTheStrip) {
  const std::vector<double> xs{0, 1, 2, 3, 4};
  const std::vector<double> vals{0, 10, 5, 20, 0};
  const double L = 4;
  // The strip length is 4, so -1 wraps to 3 and 4.4 wraps to 0.4.
  EXPECT_NEAR(lapWrapValue(vals, xs, -0.25 * L), lapWrapValue(vals, xs, 0.75 * L), TOL);
  EXPECT_NEAR(lapWrapValue(vals, xs, L + 0.1 * L), lapWrapValue(vals, xs, 0.1 * L), TOL);
  // 2.5 lies halfway between x = 2 and x = 3, so 5 + 0.5 × (20 − 5) = 12.5.
  EXPECT_NEAR(lapWrapValue(vals, xs, 2.5), 12.5, TOL);
  // With every x equal, the first value is returned.
  EXPECT_EQ(lapWrapValue({7, 9}, {0, 0}, 3), 7);
  EXPECT_NEAR(lapWrapValue({1, 3, 3}, {0, 2, 2}, 1), 2, TOL);  // zero interval does not divide by zero
}

// Base (0,0)–(4,0) with sides 3 and 5 is a 3-4-5 right triangle, so the vertex is (0, ±3).
TEST(PlaceTri, SideAndDegenerateCases) {
  // Prev exactly on the base: the vertex goes left (y-up positive cross).
  expectNear(placeTri({0, 0}, {4, 0}, 3, 5, Pt{2, 0}), {0, 3});
  expectNear(placeTri({0, 0}, {4, 0}, 3, 5), {0, 3});
  // Prev on the left pushes the vertex to the right.
  expectNear(placeTri({0, 0}, {4, 0}, 3, 5, Pt{1, 1}), {0, -3});
  expectNear(placeTri({0, 0}, {4, 0}, 3, 5, Pt{1, -1}), {0, 3});
  // Sides too short to meet: a point on the base line.
  const Pt flat = placeTri({0, 0}, {10, 0}, 2, 3);
  EXPECT_NEAR(flat[1], 0, TOL);
  // The placed triangle has the asked side lengths.
  const Pt v = placeTri({1, 2}, {6, -1}, 4.2, 3.7);
  EXPECT_NEAR(P2::len(P2::sub(v, {1, 2})), 4.2, 1e-12);
  EXPECT_NEAR(P2::len(P2::sub(v, {6, -1})), 3.7, 1e-12);
}

TEST(Polylines, DedupeAndCut) {
  EXPECT_EQ(dedupe({{1, 1}, {1, 1}, {1, 1}}).size(), 1u);
  // When closed, the repeated first point is dropped.
  EXPECT_EQ(cutPolyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true).size(), 4u);
  EXPECT_EQ(cutPolyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, false).size(), 5u);
  // Compared with the input predecessor: a slow creep of tiny steps is all dropped.
  EXPECT_EQ(dedupe({{0, 0}, {4e-10, 0}, {8e-10, 0}, {1.2e-9, 0}}).size(), 1u);
  EXPECT_EQ(cutPolyline({{2, 2}}, true).size(), 1u);
}

TEST(Geometry, LineHitAreaAndBox) {
  EXPECT_FALSE(lineHit({0, 0}, {1, 1}, {0, 1}, {2, 2}).has_value());
  // Read as a point and a direction, the second line is x = 2, which meets the x-axis at (2,0).
  expectNear(*lineHit({0, 0}, {1, 0}, {2, -1}, {0, 3}), {2, 0});
  // Counter-clockwise order gives a positive area and clockwise a negative one.
  EXPECT_NEAR(polyArea({{0, 0}, {2, 0}, {2, 1}, {0, 1}}), 2, TOL);
  EXPECT_NEAR(polyArea({{0, 0}, {0, 1}, {2, 1}, {2, 0}}), -2, TOL);
  const BBox empty = bboxOf({});
  // An empty box keeps its sentinel corner and a negative width.
  EXPECT_EQ(empty.x0, 1e18);
  EXPECT_LT(empty.w, 0);
  const BBox b = bboxOf({{1, -2}, {4, 3}});
  EXPECT_EQ(b.w, 3);
  EXPECT_EQ(b.h, 5);
}

TEST(Geometry, VMarkAndVectors) {
  const auto m = vMark({0, 0}, {10, 0}, 4, {0, 1}, 0.9, 10);
  // Half the base width is the depth times tan of half the 10° angle.
  const double hw = 0.9 * std::tan(5 * RAD);
  expectNear(m[0], {4 - hw, 0});
  expectNear(m[1], {4, 0.9});
  expectNear(m[2], {4 + hw, 0});
  expectNear(P2::unit({0, 0}), {0, 0});
  expectNear(P2::rot({1, 0}, PI / 2), {0, 1});
  // Halves round toward positive infinity, unlike std::round, which gives −3.
  EXPECT_EQ(round(-2.5), -2);
  EXPECT_EQ(range(3), (std::vector<int>{0, 1, 2}));
}

TEST(Geometry, AffineMapTakesTheTriangleOntoItsImage) {
  const auto f = affMap({0, 0}, {2, 0}, {0, 3}, {1, 1, 1}, {1, 5, 1}, {1, 1, 7});
  const Pt3 a = f({0, 0}), b = f({2, 0}), c = f({0, 3}), mid = f({1, 1.5});
  EXPECT_EQ(a, (Pt3{1, 1, 1}));
  EXPECT_EQ(b, (Pt3{1, 5, 1}));
  EXPECT_EQ(c, (Pt3{1, 1, 7}));
  // (1, 1.5) is a + ½(b − a) + ½(c − a), which maps to (1, 3, 4).
  EXPECT_NEAR(mid[1], 3, TOL);
  EXPECT_NEAR(mid[2], 4, TOL);
}

}  // namespace
}  // namespace sm::kernel
