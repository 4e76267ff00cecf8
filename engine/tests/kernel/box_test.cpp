/*
 * Tests the box kernel's plate builders: calcValveSq and valveBoxParts for the valve box,
 * bandPlate, halfPlate, flangeSector, flangeBoxParts, and boxPlatesFlatGeometry, which lays the
 * parts out as drawing records. Outlines are checked by vertex count, simplicity, signed area,
 * exact vertices, and points lying on their circles within a tolerance. Refusals are checked by
 * the KernelError message, with an empty string meaning nothing was thrown, so the order of checks
 * inside a builder is part of what is tested. Many expected values are rebuilt in the test from
 * the inputs rather than copied from the code under test.
 */
#include "sheetmetal/kernel/box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "polygon_checks.hpp"

namespace sm::kernel {
namespace {

using testing::isSimplePolygon;
using testing::maxDistanceFromCircle;

// Open length: the segment from the last point back to the first is not counted.
double polylineLength(const Polyline& P) {
  double s = 0;
  for (size_t i = 1; i < P.size(); ++i) s += std::hypot(P[i][0] - P[i - 1][0], P[i][1] - P[i - 1][1]);
  return s;
}

// Matches within a distance tolerance, because rebuilt vertices rarely equal the kernel's vertices
// bit for bit.
bool hasPoint(const Polyline& P, Pt q, double tol = 1e-9) {
  for (const Pt& p : P)
    if (std::hypot(p[0] - q[0], p[1] - q[1]) <= tol) return true;
  return false;
}

// Returns the KernelError's message, or an empty string when f returns normally; any other
// exception propagates and fails the test.
std::string thrown(const std::function<void()>& f) {
  try {
    f();
  } catch (const KernelError& e) {
    return e.what();
  }
  return "";
}

// ---- valve box ---------------------------------------------------------------------

TEST(ValveBox, CapDimensionsOfTheWorkedExample) {
  // The expected numbers agree among themselves: quarter ≈ π·capR/2, and capR + quarter + corner =
  // 20.915 + 32.854 + 35.915 ≈ 89.685 = band.
  const ValveSqModel m = calcValveSq({100, 5, 20, 5, 0.7});
  EXPECT_NEAR(m.D, 31.831, 1e-3);
  EXPECT_NEAR(m.capH, 56.831, 1e-3);
  EXPECT_NEAR(m.capR, 20.915, 1e-3);
  EXPECT_NEAR(m.quarter, 32.854, 1e-3);
  EXPECT_DOUBLE_EQ(m.yc, 0);
  EXPECT_NEAR(m.corner, 35.915, 1e-3);
  EXPECT_DOUBLE_EQ(m.top, m.corner);
  EXPECT_NEAR(m.band, 89.685, 1e-3);
  EXPECT_NEAR(m.capHa, m.capH + 1.4, 1e-12);
  EXPECT_NEAR(m.capRa, m.capR + 0.7, 1e-12);
}

// The band wraps half the end plate: measured along the net outline from the
// top seam point over the corner and the quarter arc down to the bottom.
TEST(ValveBox, BandWrapsHalfTheEndPlate) {
  // The third input has a zero last value, the case with no allowance.
  const ValveSqInput inputs[] = {{100, 5, 20, 5, 0.7}, {314, 12, 40, 3, 1}, {80, 2, 15, 9, 0}};
  for (const auto& in : inputs) {
    const ValveSqModel m = calcValveSq(in);
    const ValveBoxParts parts = valveBoxParts({m, in.a, 50, 2, 1, 1, 0.9, 10, 0.5});
    const Polyline& net = parts.net;
    // Twenty points: the seam point, the corner and the straight side, then 16 chords round the
    // quarter arc.
    ASSERT_EQ(net.size(), 20u);
    EXPECT_NEAR(net.front()[0], 0, 1e-12);
    EXPECT_NEAR(net.back()[0], 0, 1e-9);
    EXPECT_NEAR(net.back()[1], m.yc - m.capR, 1e-9);
    // 16 chords fall short of the quarter arc by about (π/32)²/24 of it.
    const double measured = polylineLength(net);
    // Chords are shorter than their arc, so the measured outline must fall strictly below band.
    EXPECT_LT(measured, m.band);
    // (π/32)²/24 ≈ 4.0e-4 of the quarter, which fits inside the 5e-4 tolerance.
    EXPECT_NEAR(measured, m.band, 5e-4 * m.quarter);
    // The roll start lies where the straight side meets the arc.
    EXPECT_NEAR(polylineLength({net[0], net[1], net[2]}), parts.arc2, 1e-9);
    // The top corner bend lies a half width from the seam.
    EXPECT_NEAR(polylineLength({net[0], net[1]}), m.capR, 1e-12);
  }
}

// ---- band plate ---------------------------------------------------------------------

TEST(BandPlate, RefusesNotchesInOrder) {
  // A valid plate (Ln 100, Wb 20, lap 5, sk 2, B 3, marks at 30 and 60, md 0.9, ma 10) that each
  // case alters in one place.
  const BandPlateInput good{100, 20, 5, 2, 3, {30, 60}, 0.9, 10};
  // Each case edits a copy of good, so the cases never affect each other.
  auto with = [&](auto change) {
    BandPlateInput in = good;
    change(in);
    return thrown([&] { bandPlate(in); });
  };
  // Half the width of a marker notch at the edge: depth times tan of half the 10° angle, 0.9·tan
  // 5° ≈ 0.079.
  const double hw = 0.9 * std::tan(5 * RAD);
  struct Case {
    const char* name;
    std::function<void(BandPlateInput&)> change;
    const char* message;
  };
  // The order of checks matters: with both B 9.7 and md 12, the marker-depth message must win.
  const Case cases[] = {
      {"depth NaN", [](auto& in) { in.md = NAN; }, "标记豁口深度或角度无效"},
      {"angle infinite, no notches", [](auto& in) { in.md = 0, in.ma = INFINITY; }, "标记豁口深度或角度无效"},
      {"depth negative", [](auto& in) { in.md = -0.1; }, "标记豁口深度或角度无效"},
      {"angle 0", [](auto& in) { in.ma = 0; }, "标记豁口深度或角度无效"},
      {"angle 90", [](auto& in) { in.ma = 90; }, "标记豁口深度或角度无效"},
      {"depth half the width", [](auto& in) { in.md = 12; }, "标记豁口深度必须小于带板宽度的一半"},
      {"mark at the net start", [&](auto& in) { in.marks = {hw * 0.9}; },
       "标记豁口超出净料边，请减小深度或角度"},
      {"mark at the net end", [&](auto& in) { in.marks = {100 - hw}; },
       "标记豁口超出净料边，请减小深度或角度"},
      {"mark NaN",
       [](auto& in) {
         // A NaN position fails the range check, giving the same message as an out-of-range mark.
         in.marks = {30, NAN};
       },
       "标记豁口超出净料边，请减小深度或角度"},
      {"marks overlap",
       [&](auto& in) {
         // Marks are listed out of order; 30 and 30 + 1.9·hw are closer than the 2·hw two notches
         // need.
         in.marks = {60, 30, 30 + 1.9 * hw};
       },
       "标记豁口相互重叠，请减小深度或角度"},
      {"corner notches meet", [](auto& in) { in.B = 9.7; }, "角豁口加斜切超过带板宽的一半，两头的豁口会连上"},
      {"marker check comes first", [](auto& in) { in.B = 9.7, in.md = 12; },
       "标记豁口深度必须小于带板宽度的一半"},
      {"corner check without notches", [](auto& in) { in.B = 9.7, in.md = 0; },
       "角豁口加斜切超过带板宽的一半，两头的豁口会连上"},
      {"no lap, no corner notch", [](auto& in) { in.B = 30, in.lap = 0; }, ""},
      {"good", [](auto&) {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(with(c.change), c.message) << c.name;
}

TEST(BandPlate, OutlineAreaIsThePlateLessItsNotches) {
  struct Case {
    BandPlateInput in;
    size_t points;
  };
  // 12 points for the four notched corners plus 6 per marker notch; with lap or B zero, the
  // outline is the plain 4-corner rectangle.
  const Case cases[] = {
      {{100, 20, 5, 2, 3, {30, 60}, 0.9, 10}, 12 + 2 * 6},
      {{100, 20, 0, 2, 3, {}, 0, 10}, 4},
      {{100, 20, 5, 2, 0, {}, 0, 10}, 4},
      {{80, 25, 4, 1.5, 2, {60, 20, 40}, 1.2, 30}, 12 + 3 * 6},
  };
  for (const auto& c : cases) {
    const BandPlate b = bandPlate(c.in);
    // The plate is extended by lap at both ends and by sk on both long edges: 100 + 2·5 = 110 by
    // 20 + 2·2 = 24.
    const double X = c.in.Ln + 2 * c.in.lap, Y = c.in.Wb + 2 * c.in.sk;
    EXPECT_DOUBLE_EQ(b.X, X);
    EXPECT_DOUBLE_EQ(b.Y, Y);
    EXPECT_EQ(b.outline.size(), c.points);
    EXPECT_TRUE(isSimplePolygon(b.outline));
    const bool corners = c.in.lap > 0 && c.in.B > 0;
    // g is lap·12/25, and hw uses half the notch angle, because ma·π/360 is ma/2 in radians.
    const double g = c.in.lap * 12 / 25, hw = c.in.md * std::tan(c.in.ma * PI / 360);
    // Each mark cuts two triangles of area md·hw, one in each long edge: 2 marks × 2 × 0.9 × 0.079
    // ≈ 0.28 for the first case.
    double expected = X * Y - c.in.md * hw * 2 * double(c.in.marks.size());
    // Each of the four corners loses a B × lap rectangle plus a bevel triangle lap·g/2: 4 × (3·5 +
    // 5·2.4/2) = 84 for the first case.
    if (corners) expected -= 4 * (c.in.B * c.in.lap + c.in.lap * g / 2);
    EXPECT_NEAR(polyArea(b.outline), expected, 1e-9 * X * Y);  // positive: counter-clockwise
    for (double m : c.in.marks) {
      // Each notch apex sits at x = lap + mark, depth md in from both long edges.
      EXPECT_TRUE(hasPoint(b.outline, {c.in.lap + m, c.in.md}));
      EXPECT_TRUE(hasPoint(b.outline, {c.in.lap + m, Y - c.in.md}));
    }
  }
}

TEST(BandPlate, CornerNotchStandsTheLapBackByTheNotchAndItsBevel) {
  const BandPlate b = bandPlate({100, 20, 5, 2, 3, {}, 0, 10});
  const double g = 5 * BEVEL_SLOPE;
  // Traced from (5, 0): the bottom edge spans 100, steps up B = 3, bevels out to x 110 rising by
  // g, and mirrors the same at the top and the left.
  const Polyline expected{{5, 0},    {105, 0}, {105, 3}, {110, 3 + g}, {110, 21 - g}, {105, 21},
                          {105, 24}, {5, 24},  {5, 21},  {0, 21 - g},  {0, 3 + g},    {5, 3}};
  ASSERT_EQ(b.outline.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(b.outline[i][0], expected[i][0], 1e-12) << i;
    EXPECT_NEAR(b.outline[i][1], expected[i][1], 1e-12) << i;
  }
}

// ---- half end plate -------------------------------------------------------------------

TEST(HalfPlate, OutlineAndMirror) {
  struct Case {
    HalfPlateInput in;
    size_t points;
  };
  const Case cases[] = {
      {{20.915, 35.915, 0, 0.7, 2, 40, 0.5}, 40 + 9},
      {{20.915, 35.915, 0, 0.7, 2, 12, 0}, 12 + 9},
      // No allowance: plain top corner, the arc ends on the seam at the net bottom.
      {{20, 30, -3, 0, 2, 40, 0.5}, 40 + 5},
      {{20, 30, -3, 0, 0, 40, 0}, 40 + 3},
  };
  for (const auto& c : cases) {
    const HalfPlate h = halfPlate(c.in);
    const auto& P = h.outline;
    EXPECT_EQ(P.size(), c.points);
    EXPECT_TRUE(isSimplePolygon(P));
    // Ra is w0 plus the allowance a: 20.915 + 0.7 = 21.615 for the first case.
    const double Ra = c.in.w0 + c.in.a;
    // The allowance arc runs from [Ra, yc] to the point on the 45° line from the net bottom.
    size_t start = 0;
    while (!(std::abs(P[start][0] - Ra) < 1e-12 && std::abs(P[start][1] - c.in.yc) < 1e-12)) ++start;
    const Polyline arc(P.begin() + long(start), P.begin() + long(start) + c.in.N + 1);
    EXPECT_LT(maxDistanceFromCircle(arc, {0, c.in.yc}, Ra), 1e-12);
    const Pt e = arc.back();
    // The 45° line runs through (0, yc - w0) with slope -1, so x + y = yc - w0; that is -20.915 in
    // the first case.
    EXPECT_NEAR(e[0] - 0, (c.in.yc - c.in.w0) - e[1], 1e-9);  // on the 45° line
    // With no allowance, the top corner (w0, top) is an outline vertex and the arc ends exactly at
    // (0, yc - w0).
    if (c.in.a == 0) {
      EXPECT_TRUE(hasPoint(P, {c.in.w0, c.in.top}));
      EXPECT_NEAR(e[0], 0, 1e-12);
      EXPECT_NEAR(e[1], c.in.yc - c.in.w0, 1e-12);
    }
    ASSERT_EQ(h.mirrored.size(), P.size());
    for (size_t i = 0; i < P.size(); ++i) {
      // The mirror negates x and reverses the vertex order; reversing undoes the winding flip of
      // the reflection, so the signed areas match.
      EXPECT_EQ(h.mirrored[i][0], -P[P.size() - 1 - i][0]);
      EXPECT_EQ(h.mirrored[i][1], P[P.size() - 1 - i][1]);
    }
    EXPECT_NEAR(polyArea(h.mirrored), polyArea(P), 1e-9);
  }
}

// Without a step the allowance arc has no interior points: the outline runs
// straight from the arc start to its end point, and nothing is read out of range.
TEST(HalfPlate, NoArcStepsLeaveOnlyTheArcEnds) {
  // Zero and negative step counts must both give exactly the N = 1 outline.
  for (int N : {0, -3}) {
    const HalfPlate h = halfPlate({20, 30, 0, 0.7, 2, N, 0.5});
    EXPECT_EQ(h.outline, halfPlate({20, 30, 0, 0.7, 2, 1, 0.5}).outline) << N;
    EXPECT_EQ(h.outline.size(), 1 + 9u);  // N + 9 with N = 1
    EXPECT_TRUE(isSimplePolygon(h.outline));
  }
}

TEST(HalfPlate, RefusesBadSeamBevels) {
  const HalfPlateInput base{20, 30, 0, 0.7, 2, 40, 0};
  struct Case {
    double groove;
    const char* message;
  };
  // For this base input, the longest accepted bevel lies between 24.9 and 25; NaN and negative
  // values fail the first check.
  const Case cases[] = {
      {NAN, "对口坡口斜切长度无效"},
      {-0.1, "对口坡口斜切长度无效"},
      {25, "对口坡口斜切过长，上下两处坡口会在缝边相连"},
      {24.9, ""},
  };
  for (const auto& c : cases) {
    HalfPlateInput in = base;
    in.groove = c.groove;
    EXPECT_EQ(thrown([&] { halfPlate(in); }), c.message) << c.groove;
  }
}

// ---- flange sector ----------------------------------------------------------------------

struct SectorCase {
  const char* name;
  FlangeSectorInput in;
  bool outerNotched, innerNotched;
};

// Checks every structural invariant of one sector: vertex count, closure, simplicity, arcs on
// their circles, the wedge bound, seam lines and sizes.
void expectSoundSector(const SectorCase& c) {
  const FlangeSector s = flangeSector(c.in);
  const int N = c.in.N;
  // A sector with no inner radius is a disc, with only the outer arc.
  const bool disc = s.rI == 0;
  // Each notched side adds 2 vertices to k1, and k1 counts twice toward the total.
  const int k1 = 2 * (int(c.outerNotched) + int(c.innerNotched));
  // For example, a ring notched on both sides with N 24 has k1 4 and 2·24 + 2 + 8 = 58 vertices; a
  // disc notched outside has k1 2 and 24 + 2 + 4 = 30.
  const size_t whole = disc ? size_t(N + 2 + 2 * k1) : size_t(2 * N + 2 + 2 * k1);
  // With no fold the fold points sit on the arcs' ends: dedupe drops those
  // that follow an arc end; the last one stays as a copy of the first point.
  const bool noFold = c.in.fold == 0;
  const size_t dropped = noFold ? size_t(c.outerNotched) + 2 * size_t(c.innerNotched) : 0;
  EXPECT_EQ(s.outline.size(), whole - dropped);
  // Arcs are reported only when deduping dropped nothing; a disc reports one arc, a ring two.
  EXPECT_EQ(s.arcs.size(), dropped > 0 ? 0u : disc ? 1u : 2u);
  Polyline closed = s.outline;
  const bool repeatsFirst = noFold && c.outerNotched;
  const double closing =
      std::hypot(closed.back()[0] - closed.front()[0], closed.back()[1] - closed.front()[1]);
  // The outline closes onto itself only in the no-fold, outer-notched case.
  EXPECT_EQ(closing <= 1e-9, repeatsFirst);
  if (repeatsFirst) closed.pop_back();
  EXPECT_TRUE(isSimplePolygon(closed));
  for (const ArcSpan& a : s.arcs) {
    // An arc spans indices i0 through i1 inclusive, and its ends' angles about the origin must
    // equal a0 and a1.
    const Polyline on(s.outline.begin() + a.i0, s.outline.begin() + a.i1 + 1);
    EXPECT_LT(maxDistanceFromCircle(on, a.c, a.r), 1e-9 * a.r);
    EXPECT_NEAR(std::atan2(on.front()[1], on.front()[0]), a.a0, 1e-12);
    EXPECT_NEAR(std::atan2(on.back()[1], on.back()[0]), a.a1, 1e-12);
  }
  // The outline stays inside its wedge; the contact edges lie on the seam lines.
  const double half = PI / c.in.n;
  for (const Pt& p : s.outline)
    if (std::hypot(p[0], p[1]) > 1e-9) EXPECT_LE(std::abs(std::atan2(p[1], p[0])), half + 1e-12);
  ASSERT_EQ(s.seamLines.size(), 2u);
  for (int side = 0; side < 2; ++side) {
    const double a = (side == 0 ? -1 : 1) * half;
    const Polyline& line = s.seamLines[size_t(side)];
    EXPECT_NEAR(std::hypot(line[0][0], line[0][1]), s.landIn, 1e-9);
    EXPECT_NEAR(std::hypot(line[1][0], line[1][1]), s.landOut, 1e-9);
    for (const Pt& p : line) {
      // A point on the line through the origin at angle a satisfies x·sin a - y·cos a = 0.
      EXPECT_NEAR(p[0] * std::sin(a) - p[1] * std::cos(a), 0, 1e-9);
      EXPECT_TRUE(hasPoint(s.outline, p)) << c.name;
    }
  }
  // n sectors make exactly a full turn.
  EXPECT_DOUBLE_EQ(s.angle * c.in.n, 2 * PI);
  // The chord must equal the outline's bounding-box height exactly, with zero tolerance.
  EXPECT_NEAR(s.chord, bboxOf(s.outline).h, 0);
  EXPECT_EQ(s.netOuter.size(), size_t(N + 1));
  EXPECT_EQ(s.netInner.size(), disc ? 0u : size_t(N + 1));
}

TEST(FlangeSector, RingsAndDiscsOverNotchedSides) {
  // Fold 0 exercises the deduped outlines; fold 7 keeps every fold point.
  for (double fold : {0.0, 7.0}) {
    auto in = [&](double ri, double outer, double inner) {
      return FlangeSectorInput{100, ri, outer, inner, 6, 24, 5, fold, 3};
    };
    const SectorCase cases[] = {
        {"ring outer only", in(40, 2, 0), true, false},
        {"ring inner only", in(40, 0, 0.7), false, true},
        {"ring both", in(40, 2, 0.7), true, true},
        {"ring neither", in(40, 0, 0), false, false},
        {"disc notched", in(0, 2, 0.7), true, false},
        {"disc plain", in(0, 0, 0.7), false, false},
        {"hole eaten by the inner allowance", in(0.5, 2, 0.7), true, false},
        {"no lap", {100, 40, 2, 0.7, 6, 24, 0, fold, 3}, false, false},
        {"coarse arcs, many sectors", {300, 120, 1.5, 1, 12, 8, 4, fold, 2}, true, true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " fold " + std::to_string(fold));
      expectSoundSector(c);
    }
  }
}

TEST(FlangeSector, DiscRunsToTheCentreAndInnerOnlyKeepsTheOuterArcWhole) {
  // A disc runs down to the centre: one arc, landIn 0, and (0, 0) as an outline vertex.
  const FlangeSector disc = flangeSector({100, 0, 2, 0.7, 4, 24, 5, 7, 3});
  ASSERT_EQ(disc.arcs.size(), 1u);
  EXPECT_EQ(disc.landIn, 0);
  EXPECT_TRUE(hasPoint(disc.outline, {0, 0}));
  // With only the inner side notched, the outer arc spans the full ±π/6 out to landOut 100, while
  // the inner arc starts inside that span.
  const FlangeSector ring = flangeSector({100, 40, 0, 0.7, 6, 24, 5, 7, 3});
  ASSERT_EQ(ring.arcs.size(), 2u);
  EXPECT_DOUBLE_EQ(ring.arcs[0].a0, -PI / 6);
  EXPECT_DOUBLE_EQ(ring.arcs[0].a1, PI / 6);
  EXPECT_DOUBLE_EQ(ring.landOut, 100);
  EXPECT_LT(std::abs(ring.arcs[1].a0), PI / 6);
}

TEST(FlangeSector, RefusesWhatCannotBeCut) {
  struct Case {
    const char* name;
    FlangeSectorInput in;
    const char* message;
  };
  // Each case breaks one condition; the narrow ring without notches passes because there are no
  // notches to run together.
  const Case cases[] = {
      {"fold NaN", {100, 40, 2, 0.7, 6, 24, 5, NAN, 3}, "直剪搬边长度无效"},
      {"fold negative", {100, 40, 2, 0.7, 6, 24, 5, -1, 3}, "直剪搬边长度无效"},
      {"bevel infinite", {100, 40, 2, 0.7, 6, 24, 5, 7, INFINITY}, "斜切长度无效"},
      {"lap backs the arc past half the sector",
       {100, 40, 2, 0.7, 30, 24, 11, 7, 3},
       "搭接太大：弧端后退超过该片半跨角，请减小搭接或减少分份数"},
      {"fold cut crosses the bisector",
       {100, 0, 2, 0, 6, 24, 40, 30, 3},
       "圆环料宽不足：搭接使外圈直剪搬边越过该片分角中线，请减小搭接或减少分份数"},
      {"narrow ring",
       {100, 90, 2, 0.7, 6, 24, 5, 7, 3},
       "圆环径向料宽不足以容纳直剪搬边与斜切，两端的坡口会在分缝上连起来"},
      {"narrow ring without notches", {100, 99, 0, 0, 6, 24, 5, 7, 3}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(thrown([&] { flangeSector(c.in); }), c.message) << c.name;
}

TEST(FlangeBox, BandAndSectorsCloseTheCircle) {
  const FlangeBoxParts p = flangeBoxParts({200, 80, 3, 2, 0.7, 6, 40, 5, 2, 3, 7, 3});
  // 200/(2π) + 3 ≈ 31.831 + 3 = 34.831; calcFlange must give the same r from its three inputs.
  const double r = 200 / (2 * PI) + 3;
  EXPECT_NEAR(p.m.r, r, 1e-12);
  EXPECT_NEAR(calcFlange({200, 3, 2}).r, r, 1e-12);
  // 80/(2π) ≈ 12.732.
  EXPECT_NEAR(p.ri, 80 / (2 * PI), 1e-12);
  EXPECT_NEAR((p.band.X - 2 * 5) * 6, 2 * PI * r, 1e-9);  // n bands wrap the outer circle
  EXPECT_NEAR(p.plate.angle * 6, 2 * PI, 1e-12);
  EXPECT_NEAR(p.sector.radialW, p.plate.rO - p.plate.rI, 1e-12);
  EXPECT_EQ(p.sector.chord, p.plate.chord);
  EXPECT_EQ(p.partDivisionCount, 6);
  EXPECT_EQ(p.band.outline.size(), 12u);  // corner notches, no marker notches
}

// ---- layout -------------------------------------------------------------------------------

TEST(BoxPlates, ValveLayoutPlacesBandPlateAndMirror) {
  const ValveSqModel m = calcValveSq({100, 5, 20, 5, 0.7});
  const ValveBoxParts parts = valveBoxParts({m, 0.7, 50, 2, 1, 1, 0.9, 10, 0.5});
  // One cut record each for the band, plate and mirror, then three bend lines.
  const Records recs = boxPlatesFlatGeometry(parts.bandAuto, parts.plate, PlateLayoutOptions{2, 1, {m.capR}});
  ASSERT_EQ(recs.size(), 6u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(recs[size_t(i)].l, "cut");
    EXPECT_TRUE(recs[size_t(i)].c);
    EXPECT_TRUE(isSimplePolygon(recs[size_t(i)].p));
  }
  for (int i = 3; i < 6; ++i) {
    EXPECT_EQ(recs[size_t(i)].l, "bend");
    EXPECT_FALSE(recs[size_t(i)].c);
  }
  // The gap between the band and the plate is 0.45·Y, but never less than 6.
  const double Y = parts.bandAuto.Y, gap = std::max(0.45 * Y, 6.0);
  const BBox band = bboxOf(recs[0].p), plate = bboxOf(recs[1].p), mirror = bboxOf(recs[2].p);
  // The band lies below the x axis, from -Y up to 0, and the plate starts one gap above it at x 0.
  EXPECT_NEAR(band.y0, -Y, 1e-12);
  EXPECT_NEAR(band.y1, 0, 1e-12);
  EXPECT_NEAR(plate.y0, gap, 1e-9);
  EXPECT_NEAR(plate.x0, 0, 1e-12);
  EXPECT_GT(mirror.x0, plate.x1);
  // The mirror reflects the plate about a vertical line.
  const double axis = (plate.x0 + mirror.x1) / 2;
  for (const Pt& p : recs[1].p) EXPECT_TRUE(hasPoint(recs[2].p, {2 * axis - p[0], p[1]}));
  // The top-corner bend line runs through both marker notch apexes.
  const double x = 2 + m.capR;
  EXPECT_EQ(recs[5].p, (Polyline{{x, 0}, {x, -Y}}));
  EXPECT_TRUE(hasPoint(recs[0].p, {x, -0.9}));
  EXPECT_TRUE(hasPoint(recs[0].p, {x, -(Y - 0.9)}));
  // The two horizontal bends run the band's full length, 1 in from each long edge.
  EXPECT_EQ(recs[3].p, (Polyline{{0, -1}, {parts.bandAuto.X, -1}}));
  EXPECT_EQ(recs[4].p, (Polyline{{0, -(Y - 1)}, {parts.bandAuto.X, -(Y - 1)}}));
  // Without layout options, only the three cut records are produced.
  EXPECT_EQ(boxPlatesFlatGeometry(parts.bandAuto, parts.plate, std::nullopt).size(), 3u);
}

TEST(BoxPlates, FlangeLayoutKeepsArcsOnTheirCircles) {
  // Both a plain and an allowance-bearing inner edge must keep their arcs after layout.
  for (double ai : {0.0, 0.7}) {
    const FlangeBoxParts p = flangeBoxParts({200, 80, 3, 2, ai, 6, 40, 5, 2, 3, 7, 3});
    const Records recs = boxPlatesFlatGeometry(p.band, p.plate, PlateLayoutOptions{5, 2, {}});
    ASSERT_EQ(recs.size(), 6u);  // band, sector, two socket lines, two seam lines
    const DrawingRecord& sector = recs[1];
    ASSERT_TRUE(sector.arcs.has_value());
    ASSERT_EQ(sector.arcs->size(), 2u);
    for (const ArcSpan& a : *sector.arcs) {
      const Polyline on(sector.p.begin() + a.i0, sector.p.begin() + a.i1 + 1);
      EXPECT_LT(maxDistanceFromCircle(on, a.c, a.r), 1e-9 * a.r);
      // After layout, angles are taken about each arc's centre a.c rather than the origin.
      EXPECT_NEAR(std::atan2(on.front()[1] - a.c[1], on.front()[0] - a.c[0]), a.a0, 1e-9);
      EXPECT_NEAR(std::atan2(on.back()[1] - a.c[1], on.back()[0] - a.c[0]), a.a1, 1e-9);
    }
    EXPECT_TRUE(isSimplePolygon(sector.p));
    // Records 4 and 5 are the seam lines; each of their points must be a vertex of the placed
    // sector.
    for (int i = 4; i < 6; ++i)
      for (const Pt& q : recs[size_t(i)].p) EXPECT_TRUE(hasPoint(sector.p, q));
  }
}

}  // namespace
}  // namespace sm::kernel
