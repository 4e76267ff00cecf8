/*
 * Checks the rolled meshes of elbow pages and racetrack pages. Each mesh is built at tau 1,
 * formed, and at tau 0, flat. Formed rows must lie on their tube or racetrack and close at the
 * seam. Flat meshes must be planar, with point spacings equal to the pattern's pos, hi and lo
 * values. Whole elbow sets are checked page by page. Each page must lie on its own centre line
 * about the elbow axis, and neighbouring pages must meet at the station points of their shared
 * cut.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "roll_checks.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/elbow.hpp"
#include "sheetmetal/kernel/profile.hpp"

namespace {

using namespace sm::drawing;
using namespace rollcheck;
namespace K = sm::kernel;
constexpr double PI = 3.14159265358979323846;

// P also sets the page count that the set tests split the faces by.
K::ElbowModel anyAngleElbow(int P, int n) {
  K::ElbowAnyParams p;
  p.P = P, p.n = n, p.C = 150, p.d = 30, p.arcO = 120, p.arcI = 40;
  return K::calcElbowAny(p);
}

// Every station's half height s.h is raised by a, and the same list serves as both top and bottom.
K::SheetPattern wholeSet(const K::ElbowModel& m, int P, int n, double a = 0) {
  K::SheetPatternParams sp;
  sp.m = m, sp.n = n, sp.P = P, sp.C = 150, sp.whole = true;
  for (const auto& s : m.st) sp.half.push_back(s.h + a);
  sp.top = sp.half, sp.bot = sp.half;
  return K::elbowSheetPattern(sp);
}

TEST(ElbowRoll, HalfPageRollsIntoItsTubeAndLiesFlatAtTrueSize) {
  const K::ElbowModel m = anyAngleElbow(4, 16);
  const K::ElbowFigureOptions fo = wholeSet(m, 4, 16).figureOptions;
  const Mesh formed = elbowMesh(fo, 1), flat = elbowMesh(fo, 0);
  ASSERT_EQ(formed.rows.size(), 2u);
  for (const auto& row : formed.rows)
    for (const P3& p : row) EXPECT_NEAR(std::hypot(p[0], p[1]), *fo.r, 1e-9);
  // The first and last point of a formed row coincide, so the seam closes.
  EXPECT_NEAR(dist(formed.rows[0].front(), formed.rows[0].back()), 0, 1e-9);  // the seam closes
  EXPECT_TRUE(inOnePlane(allPoints(flat)));
  for (size_t j = 0; j + 1 < fo.pos.size(); ++j) {
    // Flat, neighbouring points are spaced by the pos differences and the two rows are spaced by
    // hi, so the sheet keeps true size.
    EXPECT_NEAR(dist(flat.rows[0][j], flat.rows[0][j + 1]), fo.pos[j + 1] - fo.pos[j], 1e-9);
    EXPECT_NEAR(dist(flat.rows[0][j], flat.rows[1][j]), fo.hi[j], 1e-9);
  }
}

// Round the racetrack: the four joints of straights and half circles meet.
TEST(StadiumRoll, SectionIsContinuousRoundTheTrack) {
  // e is half the straight and a is half a circle's length, πr. The track starts at the top
  // middle, runs −x, turns round the left end, runs +x along the bottom, turns round the right end
  // and returns. With r = 5 and ext = 6, the total 2·ext + 2a is about 43.42.
  const double r = 5, ext = 6, e = ext / 2, a = PI * r;
  struct Case {
    double s, x, y;
  };
  const std::vector<Case> table{{0, 0, r},
                                {e, -e, r},
                                {e + a / 2, -e - r, 0},
                                {e + a, -e, -r},
                                {e + a + ext, e, -r},
                                {e + 2 * a + ext, e, r},
                                {2 * ext + 2 * a, 0, r}};
  for (const auto& c : table) {
    const auto p = stadiumPt(r, ext, c.s);
    EXPECT_NEAR(p[0], c.x, 1e-12) << c.s;
    EXPECT_NEAR(p[1], c.y, 1e-12) << c.s;
    // Points 1e-9 either side of a joint must be 2e-9 apart. That checks no jump at the joint and
    // unit speed along s.
    const auto before = stadiumPt(r, ext, c.s - 1e-9), after = stadiumPt(r, ext, c.s + 1e-9);
    EXPECT_NEAR(std::hypot(before[0] - after[0], before[1] - after[1]), 2e-9, 1e-10) << c.s;
  }
}

TEST(StadiumRoll, HeartPageClosesRoundItsRacetrackAtTrueSize) {
  const double Cp = 92;
  const K::Cold12Model m = K::calcCold12({Cp, 104, Cp / PI + 6, 5, 40, 20, 2, 0});
  const K::VariantPattern pat = K::elbowVariantPattern({m, "cold12", "heart", Cp, 0});
  ASSERT_EQ(pat.kind, "stadium");
  const K::ElbowFigureOptions& fo = pat.options;
  const Mesh formed = stadiumMesh(fo, 1), flat = stadiumMesh(fo, 0);
  // Cp = 92 gives r ≈ 14.64.
  const double r = Cp / (2 * PI), e = *fo.ext / 2;
  EXPECT_NEAR(dist(formed.rows[1].front(), formed.rows[1].back()), 0, 1e-9);
  for (const P3& p : formed.rows[1]) {
    // On the track: within e of the middle on a straight, else at r from a circle centre.
    const double off = std::abs(p[0]) <= e + 1e-9 ? std::abs(std::abs(p[1]) - r)
                                                  : std::abs(std::hypot(std::abs(p[0]) - e, p[1]) - r);
    EXPECT_NEAR(off, 0, 1e-9) << p[0] << " " << p[1];
  }
  EXPECT_TRUE(inOnePlane(allPoints(flat)));
  // Flat, the rows stand apart by hi + lo at each column.
  for (size_t k = 0; k < fo.pos.size(); ++k)
    EXPECT_NEAR(dist(flat.rows[0][k], flat.rows[1][k]), fo.hi[k] + (*fo.lo)[k], 1e-9);
}

// Formed, each page is a straight piece of tube round its own centre line,
// and neighbouring pages meet on their shared cut.
TEST(ElbowSetRoll, PagesStandOnTheirOwnCentreLinesAndMeetAtTheJoints) {
  for (const auto& [P, n] : std::vector<std::pair<int, int>>{{4, 12}, {5, 16}}) {
    SCOPED_TRACE("P " + std::to_string(P) + " n " + std::to_string(n));
    const K::ElbowModel m = anyAngleElbow(P, n);
    const K::ElbowSet set = wholeSet(m, P, n).set;
    // Page i is centred at angle 2·i·th on the circle of radius R, with tangent t, and every point
    // must be rho from that line.
    const ElbowAxis ax{*m.R, m.rho, *m.th, n};
    const auto faces = elbowSetFaces(set, ax, 1);
    // Faces must be listed page by page with the same count per page, or the slicing below
    // misassigns them.
    ASSERT_EQ(faces.size() % static_cast<size_t>(P), 0u);
    const size_t per = faces.size() / static_cast<size_t>(P);
    for (int i = 0; i < P; ++i) {
      const double mid = 2 * i * ax.th;
      const P3 centre{ax.R * std::cos(mid), ax.R * std::sin(mid), 0}, t{-std::sin(mid), std::cos(mid), 0};
      for (size_t f = per * static_cast<size_t>(i); f < per * static_cast<size_t>(i + 1); ++f)
        for (const P3& p : faces[f].p) EXPECT_NEAR(distToLine(p, centre, t), ax.rho, 1e-9);
    }
    // Between stations the edges are straight in the flat, so only the
    // station points meet exactly.
    const size_t steps = static_cast<size_t>(std::ceil(48.0 / n));
    for (int i = 0; i + 1 < P; ++i) {
      std::vector<P3> tops, bottoms;
      for (size_t f = 0; f < per; f += steps) {
        tops.push_back(faces[per * static_cast<size_t>(i) + f].p[3]);
        bottoms.push_back(faces[per * static_cast<size_t>(i + 1) + f].p[0]);
      }
      for (const P3& p : tops) EXPECT_NEAR(nearest(p, bottoms), 0, 1e-9) << "joint " << i;
    }
  }
}

TEST(ElbowSetRoll, FlatSetLiesInOnePlaneAtTrueSize) {
  const K::ElbowModel m = anyAngleElbow(4, 12);
  const K::ElbowSet set = wholeSet(m, 4, 12, 0.5).set;
  const auto faces = elbowSetFaces(set, {*m.R, m.rho, *m.th, 12}, 0);
  std::vector<P3> pts;
  for (const auto& f : faces) pts.insert(pts.end(), f.p.begin(), f.p.end());
  EXPECT_TRUE(inOnePlane(pts));
  // The first cell of every page spans that page's height at generator 0.
  const size_t per = faces.size() / set.pages.size();
  for (size_t i = 0; i < set.pages.size(); ++i)
    EXPECT_NEAR(dist(faces[per * i].p[0], faces[per * i].p[3]), set.pages[i].top[0] - set.pages[i].bot[0],
                1e-9);
}

}  // namespace
