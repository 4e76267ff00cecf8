// Tees and mitred pipes: the quoted station values, the outline's
// structure, and the developed curve rolled back onto both pipes.
#include "sheetmetal/kernel/tee.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace sm::kernel;

TEST(Tee, ConcentricStationValues) {
  const TeeModel m = calcTee({450, 200, 12, std::nullopt});
  EXPECT_NEAR(m.R, 71.620, 5e-4);
  EXPECT_NEAR(m.r, 31.831, 5e-4);
  ASSERT_EQ(m.st.size(), 4u);
  const double expected[] = {0, 1.945, 5.672, 7.462};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(m.st[k].h, expected[k], 5e-4) << k;
  EXPECT_EQ(m.st[0].h, 0);
  EXPECT_NEAR(m.cutAt(0), m.st[3].h, 1e-12);
  EXPECT_EQ(m.seq, seqTop(12));
  EXPECT_NEAR(m.pitch, 200.0 / 12, 1e-12);
}

TEST(Tee, EqualCircumferencesCutTheWholeRadius) {
  const TeeModel m = calcTee({300, 300, 16, std::nullopt});
  EXPECT_NEAR(m.st.back().h, m.R, 1e-12);
}

TEST(Tee, EccentricLimits) {
  const TeeModel con = calcTee({450, 200, 12, std::nullopt});
  // e = R - r puts the branch axis on the main axis: the concentric values over 0 to 180 degrees.
  const TeeModel centred = calcTee({450, 200, 12, con.R - con.r});
  EXPECT_NEAR(centred.F, 0, 1e-12);
  ASSERT_EQ(centred.st.size(), 7u);
  for (int k = 0; k <= 6; ++k) EXPECT_NEAR(centred.st[k].h, con.st[k <= 3 ? k : 6 - k].h, 1e-9);
  EXPECT_EQ(centred.seq, seqEnd(12));
  // e = 0: the outer walls are flush, the back generator is cut by nothing (ref = 0).
  const TeeModel flush = calcTee({450, 200, 12, 0.0});
  EXPECT_NEAR(flush.F, flush.R - flush.r, 1e-12);
  EXPECT_NEAR(flush.st[0].h, 0, 1e-6);
  EXPECT_NEAR(flush.st[6].h, std::sqrt(flush.R * flush.R - std::pow(flush.F - flush.r, 2)), 1e-9);
}

// Both ends of the offset range are valid input. At e = 0 the back
// generator touches the main pipe's outermost line, where R^2 - (F + r)^2
// is zero only up to rounding: on these pairs it comes out a few ulps
// below zero. Solid geometry gives the crotch cut-off 2*sqrt(r*(R - r)).
TEST(Tee, EccentricOffsetRangeEndsStayFinite) {
  const double pairs[][2] = {{177, 76}, {191, 76}, {261, 50}, {450, 200}, {1509.5, 87}};
  for (const auto& [Cm, Cb] : pairs) {
    const TeeModel m = calcTee({Cm, Cb, 16, 0.0});
    const double crotch = 2 * std::sqrt(m.r * (m.R - m.r));
    EXPECT_EQ(m.st.front().h, 0) << Cm << " " << Cb;
    EXPECT_NEAR(m.st.back().h, crotch, 1e-9 * m.R) << Cm << " " << Cb;
    for (const auto& s : m.st) EXPECT_TRUE(std::isfinite(s.h)) << Cm << " " << Cb << " at " << s.deg;
    EXPECT_NEAR(m.cutAt(PI), crotch, 1e-9 * m.R);
  }
  // Equal circumferences, offset a hair past R - r (the pages allow 1e-9):
  // the crotch generator lies on the main pipe's far line.
  const TeeModel equal = calcTee({300, 300, 12, 1e-10});
  for (const auto& s : equal.st) EXPECT_TRUE(std::isfinite(s.h)) << s.deg;
  EXPECT_NEAR(equal.st.back().h, 0, 1e-3);
}

TEST(Tee, UniversalStationValues) {
  const TeeModel m = calcTeeUni({450, 200, 65.66, 0, 50});
  EXPECT_NEAR(m.T, 83.601, 5e-4);
  ASSERT_EQ(m.st.size(), 9u);
  EXPECT_EQ(m.st[0].h, 0);
  EXPECT_NEAR(m.st[4].h, 29.483, 5e-4);
  EXPECT_NEAR(m.st[8].h, m.T, 1e-9);
  // spine = crotch: T = 0, a branch square to the main pipe; its cut-offs
  // are the saddle measured from the back (negative at the sides), not 0.
  const TeeModel square = calcTeeUni({450, 200, 40, 40, 50});
  EXPECT_EQ(square.T, 0);
  EXPECT_EQ(square.st[0].h, 0);
  EXPECT_NEAR(square.st[8].h, 0, 1e-12);
  for (const auto& s : square.st) {
    const double side = square.rho * std::sin(s.deg * RAD);
    EXPECT_NEAR(s.h, -(square.R - std::sqrt(square.R * square.R - side * side)), 1e-9);
  }
}

TEST(Tee, MiterStationsAndPieceHeights) {
  const TeeModel m = calcMiter({300, 40});
  ASSERT_EQ(m.st.size(), 7u);
  EXPECT_NEAR(m.st[6].h, 40, 1e-12);
  const TeePiece p = miterPiece(m, {300, 120, 5});
  EXPECT_EQ(p.lap, 0);
  EXPECT_EQ(p.st.front().ht, 120);
  EXPECT_NEAR(p.st.back().ht, 160, 1e-12);
  EXPECT_NEAR(p.sheetH, 160, 1e-12);
  EXPECT_EQ(p.W, 300);
}

// Development keeps curve length: the mitred top edge unrolls to the
// perimeter of the ellipse the cutting plane makes (Ramanujan's second form).
TEST(Tee, MiterCurveLengthIsTheEllipsePerimeter) {
  const double C = 80, H = 19;
  const TeePiece p = miterPiece(calcMiter({C, H}), {C, 50, 0});
  const TeePieceFlat f = teePieceFlatGeometry(p, 12);
  const auto& pts = f.cutGeo[0].p;
  double len = 0;
  for (std::size_t i = 2; i + 1 < pts.size(); ++i)
    len += std::hypot(pts[i + 1][0] - pts[i][0], pts[i + 1][1] - pts[i][1]);
  const MiterPlane plane = miterPlane({C, H, std::nullopt});
  const double a = plane.major / 2, b = plane.minor / 2, h = std::pow((a - b) / (a + b), 2);
  const double perimeter = PI * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
  EXPECT_NEAR(len, perimeter, 2e-4 * perimeter);
}

struct OutlineCase {
  int n;
  double lap;
};

TEST(Tee, OutlineStructure) {
  const OutlineCase cases[] = {{12, 0}, {12, 2.5}, {16, 0}, {16, 2.5}, {24, 0}, {24, 2.5}};
  for (const auto& c : cases) {
    const double C = 200;
    const TeePiece p = teePiece(calcTee({450, C, c.n, std::nullopt}), {C, 80, c.lap});
    const TeePieceFlat f = teePieceFlatGeometry(p, c.n);
    const std::size_t lapPoints = c.lap > 0 ? 8 : 0;
    EXPECT_EQ(f.xs.size(), 8u * c.n + 1 + lapPoints);
    ASSERT_EQ(f.cutGeo.size(), 1u);
    const auto& rec = f.cutGeo[0];
    EXPECT_EQ(rec.p.size(), 8u * c.n + 3 + lapPoints);
    EXPECT_EQ(rec.p[0], (Pt{-c.lap, 0}));
    EXPECT_EQ(rec.p[1], (Pt{C + c.lap, 0}));
    EXPECT_NEAR(p.ht(-0.25 * c.lap), p.ht(C - 0.25 * c.lap), 1e-12);
    double lowest = INFINITY;
    for (const auto& s : p.st) lowest = std::min(lowest, s.ht);
    EXPECT_NEAR(lowest, 80, 1e-12);
    EXPECT_NEAR(p.W, C + 2 * c.lap, 1e-12);
  }
  const TeePiece p12 = teePiece(calcTee({450, 200, 12, std::nullopt}), {200, 80, 3});
  EXPECT_EQ(teePieceFlatGeometry(p12, 12).cutGeo[0].p.size(), 107u);
}

struct RollCase {
  const char* name;
  TeeModel model;
  double Cb;
};

// The developed curve rolled back lies on the branch (radius r about its
// axis) and on the main pipe (radius R about X), and its generators keep
// their developed length from the free end.
TEST(Tee, DevelopedCurveRolledBackLiesOnBothPipes) {
  const double Cm = 450;
  const RollCase cases[] = {
      {"con", calcTee({Cm, 200, 12, std::nullopt}), 200},
      {"con", calcTee({Cm, 450, 16, std::nullopt}), 450},
      {"ecc", calcTee({Cm, 200, 16, 0.0}), 200},
      {"ecc", calcTee({Cm, 200, 24, 20.0}), 200},
      {"ecc", calcTee({Cm, 200, 12, 450 / (2 * PI) - 200 / (2 * PI)}), 200},  // F = 0: over the crest
      {"ecc", calcTee({Cm, 150, 16, 30.0}), 150},                             // F < r
      {"uni", calcTeeUni({Cm, 200, 65.66, 0, 50}), 200},
      {"uni", calcTeeUni({Cm, 120, 10, 30, 40}), 120},
  };
  for (const auto& c : cases) {
    const std::string kind = c.model.kind;
    const TeePiece piece = teePiece(c.model, {c.Cb, 60, 4});
    const TeeSurf surf = teeSurf(kind, c.model, piece);
    const TeePieceFlat f = teePieceFlatGeometry(piece, static_cast<int>(c.model.seq.size()) - 1);
    for (double x : f.xs) {
      const double psi = 2 * PI * x / c.Cb;
      const Pt3 p = surf.pt(psi, piece.ht(x));
      EXPECT_NEAR(std::hypot(p[1], p[2]), c.model.R, 1e-9 * c.model.R) << kind << " x=" << x;
      if (kind == "uni") {
        const double k = std::sqrt(1 + c.model.s * c.model.s);
        const Pt3 axis{c.model.s / k, 0, 1 / k};
        const double along = p[0] * axis[0] + p[2] * axis[2];
        const double across = std::hypot(p[0] - along * axis[0], p[1], p[2] - along * axis[2]);
        EXPECT_NEAR(across, c.model.rho, 1e-9 * c.model.rho) << kind;
      } else {
        const double cy = kind == "ecc" ? c.model.F : 0;
        EXPECT_NEAR(std::hypot(p[0], p[1] - cy), c.model.r, 1e-9 * c.model.r) << kind;
      }
      // The free end rolls onto one plane, a generator's length from the cut.
      const Pt3 top = surf.pt(psi, 0);
      EXPECT_NEAR(std::hypot(top[0] - p[0], top[1] - p[1], top[2] - p[2]), piece.ht(x), 1e-9 * piece.ht(x));
    }
  }
}

TEST(Tee, MiterPlateAndHole) {
  const MiterPlane plane = miterPlane({100, 30, -5.0});
  EXPECT_EQ(plane.margin, 0);
  EXPECT_NEAR(plane.minor, 100 / PI, 1e-12);
  EXPECT_NEAR(plane.major, std::hypot(100 / PI, 30), 1e-12);
  const MiterPlaneFlat f = miterPlaneFlatGeometry(miterPlane({100, 30, 6.0}));
  ASSERT_EQ(f.cutGeo.size(), 2u);
  EXPECT_EQ(f.cutGeo[0].p.size(), 4u);
  ASSERT_EQ(f.hole.size(), 49u);
  EXPECT_NEAR(f.hole.front()[0], f.hole.back()[0], 1e-9);
  EXPECT_NEAR(f.hole.front()[1], f.hole.back()[1], 1e-9);
  // The hole stays a margin away from the plate's edges.
  const BBox hb = bboxOf(f.hole);
  EXPECT_NEAR(hb.x0, 6, 1e-9);
  EXPECT_NEAR(hb.y1, -6, 1e-9);
}

}  // namespace
