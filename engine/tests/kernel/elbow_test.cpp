// Elbow station heights: the published workshop numbers, and geometry that
// does not go through our formulas (arc = radius × angle, chords, racetrack
// perimeters, complementary stations).
#include "sheetmetal/kernel/elbow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "elbow_fixtures.hpp"

namespace sm::kernel {
namespace {

constexpr double QUOTED = 6e-4;  // published numbers carry three decimals

using testing::workshopDoor;
using testing::workshopElbow;

TEST(Elbow90, WorkshopNumbers) {
  const ElbowModel m = calcElbow90(workshopElbow());
  EXPECT_NEAR(*m.R, 30.430, QUOTED);
  EXPECT_DOUBLE_EQ(*m.th, PI / 24);
  const double heights[] = {1.883, 2.218, 3.133, 4.383, 5.633, 6.548, 6.883};
  ASSERT_EQ(m.st.size(), 7u);
  for (std::size_t j = 0; j < 7; ++j) {
    EXPECT_NEAR(m.st[j].h, heights[j], QUOTED) << j;
    EXPECT_EQ(m.st[j].lower, m.st[j].h);
    EXPECT_EQ(m.st[j].upper, m.st[j].h);
    if (j > 0) EXPECT_GT(m.st[j].h, m.st[j - 1].h);
  }
  EXPECT_NEAR(m.st[0].h + m.st[6].h, 8.767, QUOTED);
  EXPECT_FALSE(m.heartsW.has_value());
  EXPECT_EQ(m.seq, seqSide(12));
}

TEST(Elbow90, AntiSwellingOffsetsGrowTowardTheOuterArc) {
  Elbow90Params p = workshopElbow();
  p.f = 0.6;
  const ElbowModel m = calcElbow90(p);
  EXPECT_EQ(m.st[0].lower, m.st[0].upper);
  EXPECT_NEAR(m.st[6].upper - m.st[6].lower, 2 * 0.6, 1e-12);
}

// Stations j and n/2 - j are half pages half a turn apart: their heights add
// to twice the centre line's share, for every part count and reduction.
TEST(Elbow90, ComplementaryStationsAddToAConstant) {
  for (int n : {12, 16, 24, 48, 80}) {
    for (double k : {0.0, 0.05}) {
      Elbow90Params p = workshopElbow();
      p.n = n;
      p.k = k;
      const ElbowModel m = calcElbow90(p);
      const double expected = 2 * *m.R * *m.th + 2 * p.a - k;
      for (int j = 0; j <= n / 2; ++j)
        EXPECT_NEAR(m.st[j].h + m.st[n / 2 - j].h, expected, 1e-12) << "n " << n << " k " << k << " j " << j;
    }
  }
}

// Arc = radius × angle: with no allowance and no reduction, the outer and
// inner half-page heights over all half pages are the insulated arcs of 90°.
TEST(Elbow90, HalfPagesAddUpToTheInsulatedArcs) {
  Elbow90Params p = workshopElbow();
  p.a = 0;
  const ElbowModel m = calcElbow90(p);
  const double halfPages = 2.0 * (p.P - 1);
  EXPECT_NEAR(halfPages * m.st.back().h, (*m.R + m.rho) * PI / 2, 1e-12);
  EXPECT_NEAR(halfPages * m.st.front().h, (*m.R - m.rho) * PI / 2, 1e-12);
  EXPECT_NEAR(*m.arcInsOut, halfPages * m.st.back().h, 1e-12);
  EXPECT_NEAR(*m.arcInsIn, halfPages * m.st.front().h, 1e-12);
}

// The straight distance between the inner edges of a 90° bend's two ends is
// √2 times the inner radius; fed back as the chord it gives the same bend.
TEST(Elbow90, ChordOfTheInnerEdgesGivesTheSameBend) {
  const ElbowModel byArc = calcElbow90(workshopElbow());
  Elbow90Params p = workshopElbow();
  p.chord = std::sqrt(2.0) * (*byArc.R - p.d / 2);
  p.arc = 999;  // the chord wins
  const ElbowModel byChord = calcElbow90(p);
  EXPECT_NEAR(*byChord.R, *byArc.R, 1e-12);
  EXPECT_NEAR(*byChord.arcOut, 65, 1e-12);
}

TEST(Elbow90, HeartsWidthAndInsulatedChord) {
  Elbow90Params p = workshopElbow();
  p.hearts = 3;
  const ElbowModel m = calcElbow90(p);
  const double out = m.st[6].h, inn = m.st[0].h;
  EXPECT_NEAR(*m.heartsW, 2 * out + 2 * (out + inn), 1e-12);
  // The chord across the insulated inner arc of a quarter turn.
  EXPECT_NEAR(*m.chordIn, std::sqrt(2.0) * (*m.R - m.rho), 1e-12);
}

// Recovering the steel arcs from R and th: both subtend the same bend.
TEST(ElbowAny, RecoversTheMeasuredSteelArcs) {
  ElbowAnyParams p;
  p.P = 5;
  p.C = 150;
  p.d = 30;
  p.arcO = 120;
  p.arcI = 40;
  p.cut = 0.3;
  const ElbowModel m = calcElbowAny(p);
  const double halfPages = 2.0 * (p.P - 1);
  EXPECT_NEAR((*m.R + p.d / 2) * *m.th * halfPages, p.arcO, 1e-9);
  EXPECT_NEAR((*m.R - p.d / 2) * *m.th * halfPages, p.arcI, 1e-9);
  EXPECT_NEAR(*m.bendDeg, *m.th * halfPages / RAD, 1e-12);
  for (const ElbowStation& s : m.st) EXPECT_NEAR(*s.cut, s.h - 0.3, 1e-12);
  EXPECT_NEAR(*m.insOut - *m.insIn, 2 * m.rho * *m.th, 1e-12);
}

TEST(Door, WorkshopNumbers) {
  const DoorModel m = calcDoor(workshopDoor());
  EXPECT_NEAR(m.edgeDeg, 19.424, QUOTED);
  EXPECT_NEAR(m.heartDeg, 51.152, QUOTED);
  EXPECT_DOUBLE_EQ(m.ext, 3);
  EXPECT_NEAR(m.Rh, 65.389, QUOTED);
  EXPECT_NEAR(m.c11, 10.033, QUOTED);
  EXPECT_NEAR(m.p12, 9.578, QUOTED);
  EXPECT_NEAR(m.c9, 19.611, QUOTED);
  EXPECT_NEAR(m.c10, 19.155, QUOTED);
  ASSERT_EQ(m.edge.size(), 9u);
  ASSERT_EQ(m.halfEdge.size(), 11u);
  // The edge page rises from the sharp inner corner to the outer arc height.
  EXPECT_EQ(m.edge.front(), 0);
  EXPECT_NEAR(m.edge.back(), 22, 1e-12);
  EXPECT_NEAR(m.halfEdge.front(), 0.7, 1e-12);
  EXPECT_NEAR(m.F8 * 2 + m.F9, m.heartDeg, 1e-12);
}

TEST(Door, TwoHeartsHaveNoCentrePage) {
  DoorParams p = workshopDoor();
  p.nh = 2;
  const DoorModel m = calcDoor(p);
  EXPECT_NEAR(m.c9, m.Rh * m.heartDeg * RAD / 2, 1e-12);
  EXPECT_NEAR(m.c10, 0, 1e-12);
}

TEST(Door, EdgeAllowanceIsTheStraightEndsDropAndNeverNegative) {
  struct Case {
    double ea, edgeAdd;
  } cases[] = {{3, 3}, {0, 0}, {-2, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    DoorParams p = workshopDoor();
    p.ea = c.ea;
    const DoorModel m = calcDoor(p);
    EXPECT_EQ(m.edgeAdd, c.edgeAdd) << c.ea;
    EXPECT_NEAR(m.edge.back(), 22, 1e-12);  // heights stay net
  }
}

// A racetrack's perimeter is the round circumference plus twice the straight
// part, so the heart strips end at the heart circumference.
TEST(RacetrackHearts, StripsAreThePerimeterLong) {
  const DoorModel door = calcDoor(workshopDoor());
  EXPECT_NEAR(door.heart.pos.back(), 202, 1e-12);
  EXPECT_EQ(door.heart.pos.size(), 21u);

  const Cold12Params p12{92, 0, 92 / PI + 3, 5, 40, 20, 2, 0.5};
  const Cold12Model c12 = calcCold12(p12);
  EXPECT_NEAR(c12.heartSeq.pos.back(), 92 + 2 * 3, 1e-12);
  EXPECT_EQ(c12.heartSeq.pos.size(), 17u);

  const Cold16Params p16{92, 12, 4, 1, 0.5, 96, 40, 2, 20, 8, 6};
  const Cold16Model c16 = calcCold16(p16);
  EXPECT_NEAR(c16.heartSeq.pos.back(), 96, 1e-12);
}

TEST(Cold12, EdgeMeetsTheHeartHalfPage) {
  const Cold12Params p{92, 104, 92 / PI + 6, 5, 40, 20, 2, 0};
  const Cold12Model m = calcCold12(p);
  // ho² + De² = N6² + Dh²: the edge's outer diagonal equals the heart's.
  EXPECT_NEAR(m.ho * m.ho + m.De * m.De, m.N6 * m.N6 + (104 / PI) * (104 / PI), 1e-9);
  EXPECT_NEAR(m.edge.front(), 5, 1e-12);
  EXPECT_NEAR(m.edge.back(), m.ho, 1e-12);
  EXPECT_NEAR(m.heart.front(), m.O6, 1e-12);
  EXPECT_NEAR(m.heart.back(), m.N6, 1e-12);
}

TEST(Cold16, ReferenceAnglesAreWholeDegrees) {
  const Cold16Model m = calcCold16({92, 12, 4, 1, 0.5, 96, 40, 2, 20, 8, 6});
  EXPECT_NEAR(m.Dc, 31.285, QUOTED);
  EXPECT_EQ(m.refEdgeDeg, 21);
  EXPECT_EQ(m.refHeartDeg, 48);
  for (double Cc : {92.5, 100.0, 120.0, 180.0}) {
    const Cold16Model w = calcCold16({92, 12, 4, 1, 0.5, Cc, 40, 2, 20, 8, 6});
    EXPECT_EQ(w.refEdgeDeg, std::floor(w.refEdgeDeg)) << Cc;
  }
}

TEST(Cold16, EdgeHeightsAreSharedAmongEdgePagesWithoutAllowance) {
  const Cold16Model one = calcCold16({92, 12, 4, 1, 0.5, 96, 40, 2, 20, 8, 6});
  const Cold16Model two = calcCold16({92, 12, 4, 2, 0.5, 96, 40, 2, 20, 8, 6});
  EXPECT_NEAR(one.edge.front(), 4, 1e-12);
  EXPECT_NEAR(one.edge.back(), 12, 1e-12);
  for (std::size_t j = 0; j < one.edge.size(); ++j) EXPECT_NEAR(two.edge[j], one.edge[j] / 2, 1e-12);
  EXPECT_NEAR(one.linkEdge.back(), 8 + 0.5, 1e-12);
  EXPECT_NEAR(one.linkCenter.back(), 6 + 0.5, 1e-12);
  EXPECT_NEAR(one.center.front(), 20 / 2.0 / 2 + 0.5, 1e-12);
}

TEST(SeamAllowance, StoredInMillimetres) {
  const ElbowModel m = calcElbow90(workshopElbow());
  const ElbowModel withLap = applySeamAllowance(m, 2.5, 10);
  EXPECT_EQ(*withLap.seamAllowance, 25);
  EXPECT_EQ(withLap.st[3].h, m.st[3].h);
  EXPECT_FALSE(m.seamAllowance.has_value());
}

TEST(SeamAllowance, RefusesBadLapsAndFactors) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, factor;
    const char* message;
  } cases[] = {{-1, 10, "环缝搭接必须为非负数"}, {nan, 10, "环缝搭接必须为非负数"},
               {inf, 1, "环缝搭接必须为非负数"}, {1, 0, "单位换算系数无效"},
               {1, nan, "单位换算系数无效"},     {1, inf, "单位换算系数无效"},
               {1, -10, "单位换算系数无效"}};
  const DoorModel door = calcDoor(workshopDoor());
  for (const Case& c : cases) {
    try {
      applySeamAllowance(door, c.a, c.factor);
      ADD_FAILURE() << c.a << " " << c.factor;
    } catch (const KernelError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace sm::kernel
