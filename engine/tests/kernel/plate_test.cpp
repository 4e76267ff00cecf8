/*
 * Tests the plate kernel by measuring its results again instead of trusting its formulas.
 * Variable-plate outlines are checked for point count, simplicity, area and collinear points. The
 * triangle solver is checked by placing each solution in the plane, by its refusal reasons and by
 * its two-answer warning. Box sheets are checked for fold positions, notch areas and the records
 * their flat geometry yields. Inputs are brace-initialised in declaration order, so each case
 * reads positionally.
 */
#include "sheetmetal/kernel/plate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "polygon_checks.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::kernel {
namespace {

using testing::isSimplePolygon;

// ---- variable plate ---------------------------------------------------------------------

TEST(VariablePlate, UnionOutlines) {
  // Expected point count of the union outline, its overall width W (widths added) and height H
  // (longest plate), and how many plates count.
  struct Case {
    const char* name;
    VariablePlateInput in;
    size_t points;
    double W, H;
    int parts;
  };
  const Case cases[] = {
      {"two plates of one length", {20, 50, 20, 50, 0, 0, ""}, 4, 40, 50, 2},
      {"centred", {20, 50, 20, 30, 0, 0, ""}, 8, 40, 50, 2},
      {"one end aligned", {20, 50, 20, 30, 0, 0, "end"}, 6, 40, 50, 2},
      {"short, long, short centred", {10, 30, 20, 60, 15, 40, ""}, 12, 45, 60, 3},
      {"staircase at one end", {10, 30, 20, 40, 15, 50, "end"}, 8, 45, 50, 3},
      {"equal outer plates at one end", {10, 30, 20, 60, 15, 30, "end"}, 8, 45, 60, 3},
      {"middle plate missing", {10, 30, 0, 60, 15, 40, "end"}, 6, 25, 40, 2},
      {"single plate", {12, 34, 0, 0, 0, 0, ""}, 4, 12, 34, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VariablePlate p = variablePlate(c.in);
    EXPECT_EQ(p.outline.size(), c.points);
    EXPECT_DOUBLE_EQ(p.W, c.W);
    EXPECT_DOUBLE_EQ(p.H, c.H);
    EXPECT_EQ(p.parts, c.parts);
    EXPECT_TRUE(isSimplePolygon(p.outline));
    // Counter-clockwise, and the area of the union is that of its plates.
    double area = 0;
    // Only plates with positive width and length add area; the plates sit side by side, so the
    // union's area is their plain sum.
    for (auto [w, l] :
         {std::pair{c.in.w1, c.in.l1}, std::pair{c.in.w2, c.in.l2}, std::pair{c.in.w3, c.in.l3}})
      if (w > 0 && l > 0) area += w * l;
    EXPECT_NEAR(polyArea(p.outline), area, 1e-9 * area);
    const size_t n = p.outline.size();
    // Each corner must really turn. A zero cross product of the incoming and outgoing edges marks
    // a redundant point, e.g. the join of two plates of one length, which leaves 4 points, not 6.
    for (size_t i = 0; i < n; ++i) {
      const Pt a = p.outline[(i + n - 1) % n], b = p.outline[i], d = p.outline[(i + 1) % n];
      EXPECT_GT(std::abs(P2::cross(P2::sub(b, a), P2::sub(d, b))), 1e-9) << "collinear point " << i;
    }
  }
}

TEST(VariablePlate, CentredSecondPlateAndEmptyInput) {
  const VariablePlate p = variablePlate({20, 50, 20, 30, 0, 0, ""});
  // The 30-long plate centred in 50 starts at (50 - 30) / 2 = 10, so its edges lie at y = 10 and y
  // = 40.
  const Polyline expected{{0, 0}, {20, 0}, {20, 10}, {40, 10}, {40, 40}, {20, 40}, {20, 50}, {0, 50}};
  EXPECT_EQ(p.outline, expected);
  // No plate has both a positive width and a positive length here (w1 = 0, l2 = -1), so the result
  // is empty with zero parts and width.
  const VariablePlate none = variablePlate({0, 50, 20, -1, 0, 0, ""});
  EXPECT_TRUE(none.outline.empty());
  EXPECT_EQ(none.parts, 0);
  EXPECT_EQ(none.W, 0);
  const Records recs = variablePlateFlatGeometry(p);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].l, "cut");
  EXPECT_TRUE(recs[0].c);
  // The flat record holds the outline with y negated: outline point 6, (20, 50), appears as (20,
  // -50).
  EXPECT_EQ(recs[0].p[6], (Pt{20, -50}));
}

// ---- triangle solver ------------------------------------------------------------------------

// Places the solved triangle with E at the origin and F on the x axis and
// measures it again: sides by distance, angles by the vertex directions.
void expectTriangleHolds(const TriangleSolution& s) {
  // Side C runs from E to F and B from E to G, so A lies opposite E, B opposite F and C opposite
  // G.
  const auto& [A, B, C] = s.sides;
  const auto& [E, F, G] = s.angles;
  const Pt pE{0, 0}, pF{C, 0}, pG{B * cosd(E), B * sind(E)};
  auto dist = [](Pt a, Pt b) { return std::hypot(a[0] - b[0], a[1] - b[1]); };
  auto angleAt = [](Pt v, Pt a, Pt b) {
    const Pt u = P2::sub(a, v), w = P2::sub(b, v);
    // atan2 of the cross and dot products gives the angle in [0°, 180°] and keeps its precision
    // near 0° and 180°.
    return std::atan2(std::abs(P2::cross(u, w)), P2::dot(u, w)) / RAD;
  };
  EXPECT_NEAR(dist(pF, pG), A, 1e-9 * std::max({A, B, C}));
  EXPECT_NEAR(angleAt(pE, pF, pG), E, 1e-9 * 180);
  EXPECT_NEAR(angleAt(pF, pE, pG), F, 1e-9 * 180);
  EXPECT_NEAR(angleAt(pG, pE, pF), G, 1e-9 * 180);
}

// Marks an unknown entry in a TriangleKnown, whose fields run A, B, C, E, F, G.
constexpr std::nullopt_t _ = std::nullopt;

TEST(SolveTriangle, SolvesEveryCaseAndAgreesWithItsOwnPlacement) {
  struct Case {
    const char* name;
    TriangleKnown k;
    TriangleSides sides;
    TriangleAngles angles;
    bool warned;
  };
  const double s3 = std::sqrt(3.0);
  // In the two-answer case B·sin G = 2·√3/2 = √3 = C, so both candidates meet at F = 90°; the
  // warning is still expected.
  const Case cases[] = {
      {"three sides 50 40 30",
       {50, 40, 30, _, _, _},
       {50, 40, 30},
       {90, 53.13010235415598, 36.86989764584402},
       false},
      {"equilateral", {7, 7, 7, _, _, _}, {7, 7, 7}, {60, 60, 60}, false},
      {"two sides, included angle",
       {_, 40, 30, 90, _, _},
       {50, 40, 30},
       {90, 53.13010235415598, 36.86989764584402},
       false},
      {"two sides, angle facing one, one answer",
       {50, 40, _, 90, _, _},
       {50, 40, 30},
       {90, 53.13010235415598, 36.86989764584402},
       false},
      {"two sides, angle facing one, two answers", {_, 2, s3, _, _, 60}, {1, 2, s3}, {30, 90, 60}, true},
      {"side and the two angles beside it", {_, _, 10, 30, 60, _}, {5, 5 * s3, 10}, {30, 60, 90}, false},
      {"side and an angle facing it", {1, _, _, 30, _, 90}, {1, s3, 2}, {30, 60, 90}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TriangleSolution s = solveTriangle(c.k);
    ASSERT_TRUE(s.ok) << s.reason.value_or("");
    // asin near 1 loses half the digits; the placement check below is exact.
    EXPECT_NEAR(s.sides.A, c.sides.A, 1e-6);
    EXPECT_NEAR(s.sides.B, c.sides.B, 1e-6);
    EXPECT_NEAR(s.sides.C, c.sides.C, 1e-6);
    EXPECT_NEAR(s.angles.E, c.angles.E, 1e-6);
    EXPECT_NEAR(s.angles.F, c.angles.F, 1e-6);
    EXPECT_NEAR(s.angles.G, c.angles.G, 1e-6);
    // Only ambiguous side-side-angle inputs should warn.
    EXPECT_EQ(s.warning.has_value(), c.warned);
    expectTriangleHolds(s);
  }
}

TEST(SolveTriangle, AmbiguousCaseNamesTheOtherSolution) {
  // A 6, B 8, E 40°: B·sin E ≈ 5.14 < A < B, two triangles.
  const TriangleSolution s = solveTriangle({6, 8, _, 40, _, _});
  ASSERT_TRUE(s.ok);
  // The acute candidate is taken: sin F = 8·sin 40° / 6 ≈ 0.857, F ≈ 58.99°, G ≈ 81.01°.
  EXPECT_LT(s.angles.F, 90);
  ASSERT_TRUE(s.warning.has_value());
  // The other candidate is F2 = 180° - F ≈ 121.01° and G2 = 180° - 40° - F2 ≈ 18.99°, both shown
  // to two decimals.
  const double F2 = 180 - s.angles.F, G2 = 180 - 40 - F2;
  EXPECT_EQ(*s.warning, std::string("两边一角有两组解，当前按锐角解计算；另一组 E=40.00°、F=") +
                            toFixed(F2, 2) + "°、G=" + toFixed(G2, 2) + "°");
  expectTriangleHolds(s);
}

TEST(SolveTriangle, ReasonsAndNeeds) {
  struct Case {
    const char* name;
    TriangleKnown k;
    // How many more values are needed when too few are given; empty when the input is refused for
    // a reason.
    std::optional<int> need;
    const char* reason;
  };
  const Case cases[] = {
      {"nothing", {}, 3, ""},
      {"two values", {3, _, _, _, 40, _}, 1, ""},
      {"zero side", {0, 4, 5, _, _, _}, _, "A 边必须大于 0"},
      {"side NaN", {3, NAN, 5, _, _, _}, _, "B 边必须大于 0"},
      {"side checked before angle", {3, 4, -5, 180, _, _}, _, "C 边必须大于 0"},
      {"angle 180", {3, 4, _, _, _, 180}, _, "G 角必须在 0° 到 180° 之间"},
      {"angle 0", {3, 4, _, 0, _, _}, _, "E 角必须在 0° 到 180° 之间"},
      {"four values", {3, 4, 5, 90, _, _}, _, "同时填写超过 3 个有效值，请保留 3 个基准值"},
      {"three angles", {_, _, _, 60, 60, 60}, _, "三个角只能定形状、定不了大小；至少还要填一条边"},
      {"sides cannot meet", {1, 2, 3, _, _, _}, _, "任意两条边加起来必须大于第三条边"},
      {"angle too wide for the sides", {3, 8, _, 40, _, _}, _, "这个角对不上这两条边（sin 值大于 1）"},
      {"obtuse angle facing the shorter side", {3, 4, _, 150, _, _}, _, "这个角和两条边组不成三角形"},
      {"two angles fill 180°", {_, _, 10, 100, 80, _}, _, "两个角加起来已经不小于 180°"},
      {"included angle with a far longer side",
       {_, 1e300, 1e300, 179.9999999, _, _},
       _,
       "A 边算不出有效长度"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TriangleSolution s = solveTriangle(c.k);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.need, c.need);
    EXPECT_EQ(s.reason.value_or(""), c.reason);
  }
}

// A right triangle given by two sides and an angle, where the sine rounds a
// step above 1: it must solve as the right triangle, not be refused.
TEST(SolveTriangle, NearRightTriangleWithRoundingAboveOne) {
  int found = 0;
  for (int deg = 1; deg < 90; ++deg) {
    for (double q : {1.0, 2.0, 3.0, 7.0, 10.0, 25.0, 100.0}) {
      const double p = std::nextafter(q * sind(deg), 0.0);
      if (!(sind(deg) * q / p > 1)) continue;
      ++found;
      const TriangleSolution s = solveTriangle({p, q, _, double(deg), _, _});
      ASSERT_TRUE(s.ok) << deg << " " << q << ": " << s.reason.value_or("");
      EXPECT_NEAR(s.angles.F, 90, 1e-6);
      EXPECT_TRUE(s.warning.has_value());  // both candidates coincide at the right angle
      expectTriangleHolds(s);
    }
  }
  // Ensures rounding above 1 occurred at least once, so the loop really tested something.
  EXPECT_GT(found, 0);
}

// ---- box sheet -----------------------------------------------------------------------------------

TEST(BoxSheet, StripsFoldsAndFaces) {
  const BoxSheet s = boxSheet({40, {30, 20, 30, 0}, 2, 3, {0.9, 10}, {0.9, 10}, "cut"});
  // Folds fall after the first lap and after each non-zero side: 2, 2 + 30, 32 + 20, 52 + 30. The
  // zero fourth side is dropped, and the last lap of 3 ends the sheet at 85.
  EXPECT_EQ(s.J, (std::vector<double>{2, 32, 52, 82}));
  EXPECT_EQ(s.xs, (std::vector<double>{0, 2, 32, 52, 82, 85}));
  EXPECT_DOUBLE_EQ(s.X, 85);
  EXPECT_DOUBLE_EQ(s.Y, 40);
  ASSERT_EQ(s.faces.size(), 5u);
  EXPECT_EQ(s.faces[0], (std::pair<std::string, double>{"一侧搭接", 2}));
  EXPECT_EQ(s.faces[3].first, "三方口长");
  EXPECT_EQ(s.faces[4], (std::pair<std::string, double>{"另一侧搭接", 3}));
  EXPECT_EQ(s.sides, (std::array<double, 4>{30, 20, 30, 0}));

  const BoxSheet odd = boxSheet({40, {30, -5, NAN}, 0, 0, {}, {}, "cut"});
  // A negative or NaN side becomes 0, and missing sides are filled with 0.
  EXPECT_EQ(odd.sides, (std::array<double, 4>{30, 0, 0, 0}));
  EXPECT_TRUE(odd.J.empty());
  // With no laps and a single side there are no folds, so the outline is the plain 30 × 40
  // rectangle.
  EXPECT_EQ(odd.outline, (Polyline{{0, 0}, {30, 0}, {30, 40}, {0, 40}}));
}

TEST(BoxSheet, CutAndOpenEnds) {
  struct Case {
    const char* name;
    BoxSheetInput in;
    // Two base records, plus one per fold for each end whose notch has a positive depth.
    size_t records;
  };
  const Case cases[] = {
      {"closed barrel, both ends notched",
       {40, {30, 20, 30, 20}, 2, 0, {0.9, 10}, {1.2, 30}, "open"},
       2 + 4 * 2},
      {"U, open end notched only", {40, {30, 20, 30, 0}, 2, 3, {0.9, 10}, {0, 10}, "open"}, 2 + 4},
      {"corner, no notches", {40, {30, 20}, 0, 0, {0, 10}, {0, 10}, "x"}, 2},
      {"cut whole", {40, {30, 20, 30, 20}, 2, 0, {0.9, 10}, {1.2, 30}, "cut"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BoxSheet s = boxSheet(c.in);
    ASSERT_EQ(s.cuts.size(), c.records);
    // Any ends value other than "cut", such as "x", is reported as "open".
    EXPECT_EQ(s.ends, c.in.ends == "cut" ? "cut" : "open");
    EXPECT_TRUE(isSimplePolygon(s.outline));
    // tw is the half-width of a V notch of depth d and angle a, so each notch removes d·tw. For d
    // = 0.9 and a = 10°, tw ≈ 0.0787.
    const double tw1 = c.in.m1.d * std::tan(c.in.m1.a * RAD / 2),
                 tw2 = c.in.m2.d * std::tan(c.in.m2.a * RAD / 2);
    const double notches = double(s.J.size()) * (c.in.m1.d * tw1 + c.in.m2.d * tw2);
    EXPECT_NEAR(polyArea(s.outline), s.X * s.Y - notches, 1e-9 * s.X * s.Y);
    for (const BoxCut& cut : s.cuts) EXPECT_EQ(cut.c, c.in.ends == "cut");
    const BoxSheetFlat flat = boxSheetFlatGeometry(s);
    ASSERT_EQ(flat.cutGeo.size(), s.cuts.size());
    // The flat geometry adds one bend line per fold after the cut records, drawn downwards with y
    // negated like the outline.
    ASSERT_EQ(flat.nestingGeo.size(), s.cuts.size() + s.J.size());
    for (size_t i = 0; i < s.J.size(); ++i) {
      const DrawingRecord& bend = flat.nestingGeo[s.cuts.size() + i];
      EXPECT_EQ(bend.l, "bend");
      EXPECT_EQ(bend.p, (Polyline{{s.J[i], 0}, {s.J[i], -s.Y}}));
    }
    EXPECT_EQ(flat.outline.size(), s.outline.size());
    EXPECT_EQ(flat.outline[1][1], -s.outline[1][1]);
    // Open ends: every notch cut sits on a fold, its apex on the fold line.
    if (s.ends == "open")
      for (size_t i = 2; i < s.cuts.size(); ++i) {
        // From index 2 on, the records are notch cuts; point 1 of each is its apex.
        const double x = s.cuts[i].p[1][0];
        EXPECT_NE(std::find(s.J.begin(), s.J.end(), x), s.J.end());
      }
  }
}

}  // namespace
}  // namespace sm::kernel
