#include "sheetmetal/kernel/lugbox.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "polygon_checks.hpp"

namespace sm::kernel {
namespace {

using testing::isSimplePolygon;
using testing::pointSegmentDistance;

const EarBoxInput EXAMPLE{200, 20, 25, 30, 5, 0.7, 2.5, 0.3, 2};

// Inside, or on the boundary within tol.
bool insideOrOn(const Polyline& P, Pt q, double tol = 1e-9) {
  bool inside = false;
  for (size_t i = 0, j = P.size() - 1; i < P.size(); j = i++) {
    if (pointSegmentDistance(q, P[j], P[i]) <= tol) return true;
    if ((P[i][1] > q[1]) != (P[j][1] > q[1]) &&
        q[0] < (P[j][0] - P[i][0]) * (q[1] - P[i][1]) / (P[j][1] - P[i][1]) + P[i][0])
      inside = !inside;
  }
  return inside;
}

double pathLength(const Polyline& P) {
  double s = 0;
  for (size_t i = 1; i < P.size(); ++i) s += std::hypot(P[i][0] - P[i - 1][0], P[i][1] - P[i - 1][1]);
  return s;
}

TEST(EarBox, WorkedExample) {
  const EarBoxModel m = calcEarBox(EXAMPLE);
  EXPECT_NEAR(m.r, 31.831, 1e-3);
  EXPECT_NEAR(m.tPipe, 34.606, 1e-3);
  EXPECT_NEAR(m.W1[0], 15.689, 1e-3);
  EXPECT_NEAR(m.W1[1], 27.696, 1e-3);
  EXPECT_NEAR(m.belt.w, 89.212, 1e-3);
  EXPECT_DOUBLE_EQ(m.belt.l, 29);
  EXPECT_NEAR(m.sock.l, 93.212, 1e-3);
  EXPECT_DOUBLE_EQ(m.sock.w, 30);
  EXPECT_NEAR(m.arcR, 30.831, 1e-3);
  EXPECT_NEAR(m.cap.arcDeg, 59.89, 1e-2);
  EXPECT_TRUE(m.wallHit);
  EXPECT_TRUE(m.capHit);
  EXPECT_DOUBLE_EQ(m.cap.topW, 20 - 2);
  EXPECT_DOUBLE_EQ(m.cap.tuck, 1);
}

// The wall foot found by the quadratic, checked by plain circle-and-line geometry.
TEST(EarBox, WallFootIsTheFirstContactWithThePipe) {
  const EarBoxInput cases[] = {
      EXAMPLE,
      {200, 20, 25, 30, 0, 0.7, 2.5, 0.3, 2},  // vertical walls
      {200, 40, 25, 4, 1, 0.5, 1, 0.2, 1},     // wide and low, still reaching the pipe
      {500, 30, 40, 80, 20, 1, 2, 0.5, 3},
  };
  for (const auto& in : cases) {
    const EarBoxModel m = calcEarBox(in);
    ASSERT_TRUE(m.wallHit);
    const Pt corner{m.ht, m.yTop}, foot = m.W1;
    EXPECT_NEAR(std::hypot(foot[0], foot[1]), m.r, 1e-9 * m.r);
    EXPECT_NEAR(P2::cross(P2::sub(foot, corner), {in.flare, -in.H}), 0, 1e-9 * m.r * m.wall);
    EXPECT_NEAR(std::hypot(foot[0] - corner[0], foot[1] - corner[1]), m.tPipe, 1e-9 * m.r);
    for (int k = 0; k < 100; ++k) {  // the wall above the foot stays outside the pipe
      const Pt p = P2::add(corner, P2::mul(P2::sub(foot, corner), k / 100.0));
      EXPECT_GE(std::hypot(p[0], p[1]), m.r - 1e-9);
    }
    if (in.flare == 0) {
      EXPECT_NEAR(m.W1[0], m.ht, 1e-12);
      EXPECT_NEAR(m.tPipe, m.yTop - std::sqrt(m.r * m.r - m.ht * m.ht), 1e-9);
    }
    // The belt wraps the section: both walls down to the pipe and the top.
    const Polyline face =
        earCapFace(calcEarBox({in.C, in.topW, in.length, in.H, in.flare, in.kFold, in.kSock, 0, in.kEnds}));
    const Polyline section(face.begin() + 16 + 2, face.begin() + 16 + 6);  // foot, top corners, foot
    EXPECT_NEAR(section.front()[0], -m.W1[0], 1e-9);
    EXPECT_NEAR(section.back()[0], m.W1[0], 1e-9);
    EXPECT_NEAR(pathLength(section), m.belt.w, 1e-9 * m.belt.w);
  }
}

TEST(EarBox, ReportsMissesWithoutThrowing) {
  struct Case {
    const char* name;
    EarBoxInput in;
    bool wallHit;
    std::optional<bool> capHit;
  };
  const Case cases[] = {
      {"flare carries the wall past the pipe", {200, 20, 25, 30, 60, 0.7, 2.5, 0.3, 2}, false, std::nullopt},
      {"allowances larger than the pipe", {10, 2, 25, 5, 0, 1.5, 1, 0.5, 1}, true, false},
      {"foot far out on a wide box", {100, 30, 25, 2, 0, 1, 1, 0.5, 1}, true, false},
      {"worked example", EXAMPLE, true, true},
  };
  for (const auto& c : cases) {
    const EarBoxModel m = calcEarBox(c.in);
    EXPECT_EQ(m.wallHit, c.wallHit) << c.name;
    if (c.capHit) EXPECT_EQ(m.capHit, *c.capHit) << c.name;
  }
}

TEST(EarCap, OutlineAndFoldLine) {
  for (double kComp : {0.3, 0.0}) {
    EarBoxInput in = EXAMPLE;
    in.kComp = kComp;
    const EarBoxModel m = calcEarBox(in);
    for (int n : {24, 20, 7}) {
      const Polyline cut = earCapOutline(m, n), face = earCapFace(m, 16);
      ASSERT_EQ(cut.size(), size_t(n + 11));
      ASSERT_EQ(face.size(), size_t(16 + 7));
      const Polyline cleanCut = cutPolyline(cut, true);
      EXPECT_TRUE(isSimplePolygon(cleanCut));
      EXPECT_TRUE(isSimplePolygon(cutPolyline(face, true)));
      for (const Pt& p : cut) {  // symmetric about x = 0
        bool mirrored = false;
        for (const Pt& q : cut) mirrored = mirrored || std::hypot(q[0] + p[0], q[1] - p[1]) < 1e-9;
        EXPECT_TRUE(mirrored);
      }
      // The fold line lies on the piece; only its two top corners may fall
      // to the corner cut (a relief, so both folds can close), and then barely.
      for (const Pt& p : face) {
        const bool topCorner = std::abs(std::abs(p[0]) - m.ht) < 1e-12 && p[1] == m.yTop;
        if (!topCorner) EXPECT_TRUE(insideOrOn(cleanCut, p)) << p[0] << "," << p[1];
        if (topCorner && !insideOrOn(cleanCut, p)) {
          double gap = 1e18;
          for (size_t i = 0, j = cleanCut.size() - 1; i < cleanCut.size(); j = i++)
            gap = std::min(gap, pointSegmentDistance(p, cleanCut[j], cleanCut[i]));
          EXPECT_LT(gap, m.cap.tuck);
        }
      }
      // The bottom arc's ends subtend arcDeg about the pipe centre.
      const double a0 = std::atan2(cut[0][1], cut[0][0]),
                   a1 = std::atan2(cut[size_t(n)][1], cut[size_t(n)][0]);
      EXPECT_NEAR((a1 - a0) / RAD, m.cap.arcDeg, 1e-9);
      EXPECT_NEAR(std::hypot(cut[0][0], cut[0][1]), m.arcR, 1e-9);
      const double w = bboxOf(cut).w, h = bboxOf(cut).h;
      EXPECT_NEAR(w, m.cap.w, 1e-9);
      EXPECT_NEAR(h, m.cap.h, 1e-9);
    }
    if (kComp == 0) {  // the fold line's arc is the pipe itself, ending at the wall feet
      const Polyline face = earCapFace(m);
      EXPECT_NEAR(face[0][0], m.W1[0], 1e-9);
      EXPECT_NEAR(face[0][1], m.W1[1], 1e-9);
      EXPECT_NEAR(face[16][0], -m.W1[0], 1e-9);
    }
  }
}

TEST(EarBoxNesting, PiecesAndTheirBendLines) {
  const EarBoxModel m = calcEarBox(EXAMPLE);
  const Records cap = earBoxNestingGeometry(m, "cap");
  ASSERT_EQ(cap.size(), 2u);
  EXPECT_EQ(cap[0].l, "cut");
  EXPECT_EQ(cap[0].p.size(), 31u);
  EXPECT_EQ(cap[1].l, "bend");
  EXPECT_TRUE(cap[1].c);
  EXPECT_EQ(cap[1].p.size(), 23u);

  const Records belt = earBoxNestingGeometry(m, "belt");
  ASSERT_EQ(belt.size(), 5u);
  EXPECT_EQ(belt[0].p, (Polyline{{0, 0}, {m.belt.w, 0}, {m.belt.w, m.belt.l}, {0, m.belt.l}}));
  EXPECT_EQ(belt[1].p, (Polyline{{m.tPipe, 0}, {m.tPipe, m.belt.l}}));
  EXPECT_EQ(belt[4].p, (Polyline{{0, 27}, {m.belt.w, 27}}));
  EXPECT_EQ(earBoxNestingGeometry(m, "").size(), 5u);

  // The socket plate as the page builds it: its marker notch apexes lie on
  // the wall-to-top bend lines, and its size is the socket's.
  const EarSock& s = m.sock;
  const BandPlate plate =
      bandPlate({s.l - 2 * s.tabL, s.tabH, s.tabL, s.off, 1, {m.tPipe, m.tPipe + 2 * m.ht}, 0.9, 10});
  EXPECT_NEAR(plate.X, s.l, 1e-12);
  EXPECT_NEAR(plate.Y, s.w, 1e-12);
  const Records sock = earBoxNestingGeometry(m, "sock", plate);
  ASSERT_EQ(sock.size(), 7u);
  EXPECT_EQ(sock[0].p, plate.outline);
  EXPECT_TRUE(isSimplePolygon(sock[0].p));
  for (int i : {5, 6}) {
    const double x = sock[size_t(i)].p[0][0];
    bool lower = false, upper = false;
    for (const Pt& p : plate.outline) {
      lower = lower || (std::abs(p[0] - x) < 1e-9 && std::abs(p[1] - 0.9) < 1e-9);
      upper = upper || (std::abs(p[0] - x) < 1e-9 && std::abs(p[1] - (s.w - 0.9)) < 1e-9);
    }
    EXPECT_TRUE(lower && upper) << i;
  }
  EXPECT_EQ(sock[3].p, (Polyline{{0, s.off}, {s.l, s.off}}));
  EXPECT_EQ(sock[4].p, (Polyline{{0, s.off + s.tabH}, {s.l, s.off + s.tabH}}));
  // The corner notches' net line lies on the tab fold lines.
  EXPECT_EQ(sock[1].p, (Polyline{{s.tabL, 0}, {s.tabL, s.w}}));
}

}  // namespace
}  // namespace sm::kernel
