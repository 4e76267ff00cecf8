// Conical developments: the quoted numbers, and nets checked against the
// solids they roll into (edge lengths, lateral areas, true lengths).
#include "sheetmetal/kernel/reducer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "polygon_checks.hpp"

namespace {

using namespace sm::kernel;

double pathLength(const Polyline& p) {
  double len = 0;
  for (std::size_t i = 1; i < p.size(); ++i) len += P2::len(P2::sub(p[i], p[i - 1]));
  return len;
}

// The net between the two edges: outer edge out, inner edge back.
double netArea(const SectorPiece& s) {
  Polyline ring = s.netOuter;
  ring.insert(ring.end(), s.netInner.rbegin(), s.netInner.rend());
  return std::fabs(polyArea(ring));
}

double dist(Pt a, Pt b) { return P2::len(P2::sub(a, b)); }

// Consumers drop a closing point that repeats the first.
bool isSimpleOutline(Polyline p) {
  if (p.size() > 1 && dist(p.front(), p.back()) < 1e-6) p.pop_back();
  return sm::kernel::testing::isSimplePolygon(p);
}

// ---- universal reducer --------------------------------------------------------------

TEST(Reducer, QuotedNumbers) {
  const ReducerModel m = calcReducer({100, 60, 25, 0, 16});
  EXPECT_NEAR(m.Hb, 62.5, 1e-12);
  EXPECT_NEAR(m.Hs, 37.5, 1e-12);
  ASSERT_EQ(m.st.size(), 17u);
  EXPECT_NEAR(m.st[0].Lb, 62.5, 1e-12);  // e = 0: station 0's generator is vertical
  EXPECT_NEAR(m.st[0].Ls, 37.5, 1e-12);
  EXPECT_NEAR(m.st[8].Lb, 70.139, 5e-4);
  EXPECT_NEAR(m.st[8].Ls, 42.083, 5e-4);
  EXPECT_NEAR(m.totalAngle, 1.48713, 5e-6);
  EXPECT_EQ(m.dev.front().phi, 0);
  EXPECT_EQ(m.dev.back().phi, m.totalAngle);
  EXPECT_NEAR(m.stepB, 2 * m.R * std::sin(PI / 16), 1e-12);
}

TEST(Reducer, ConcentricIsARightCone) {
  const double Cb = 100, Cs = 60;
  const ReducerModel m = calcReducer({Cb, Cs, 25, (Cb - Cs) / (2 * PI), 12});
  for (const auto& s : m.st) {
    EXPECT_NEAR(s.Lb, m.st[0].Lb, 1e-9);
    EXPECT_NEAR(s.Ls, m.st[0].Ls, 1e-9);
  }
  EXPECT_NEAR(m.totalAngle, Cb / m.st[0].Lb, 1e-9);
}

// The oblique cone's lateral surface, triangulated finely from the solid:
// big circle about the origin at z = 0, small circle at z = h, the apex on
// the line through both station-0 generators.
double obliqueFrustumArea(double Cb, double Cs, double h, double e) {
  const double R = Cb / (2 * PI), r = Cs / (2 * PI);
  auto big = [&](double t) { return std::array<double, 3>{R * std::cos(t), R * std::sin(t), 0}; };
  auto small = [&](double t) {
    return std::array<double, 3>{R - e - r + r * std::cos(t), r * std::sin(t), h};
  };
  auto tri = [](std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c) {
    const double u[] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    return 0.5 * std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
  };
  const int N = 20000;
  double area = 0;
  for (int i = 0; i < N; ++i) {
    const double t0 = 2 * PI * i / N, t1 = 2 * PI * (i + 1) / N;
    area += tri(big(t0), big(t1), small(t1)) + tri(big(t0), small(t1), small(t0));
  }
  return area;
}

struct ReducerCase {
  double Cb, Cs, h, e;
  int n;
};

const ReducerCase REDUCERS[] = {
    {100, 60, 25, 0, 16},
    {100, 60, 25, 3, 12},
    {300, 120, 80, -10, 16},
    {500, 400, 40, 15.9, 12},
};

TEST(Reducer, NetEdgesRollIntoTheCircumferencesAndNetAreaIsTheSurface) {
  for (const auto& c : REDUCERS) {
    const ReducerModel m = calcReducer({c.Cb, c.Cs, c.h, c.e, c.n});
    const SectorPiece whole = reducerPiece(m, {});
    EXPECT_NEAR(pathLength(whole.netOuter), c.Cb, 5e-4 * c.Cb) << c.e;
    EXPECT_NEAR(pathLength(whole.netInner), c.Cs, 5e-4 * c.Cs) << c.e;
    const double surface = obliqueFrustumArea(c.Cb, c.Cs, c.h, c.e);
    EXPECT_NEAR(netArea(whole), surface, 1e-3 * surface) << c.e;
    // Split pieces share the circumferences equally.
    for (int count : {2, 4}) {
      const auto pieces = reducerPieces(m, {}, count);
      ASSERT_EQ(pieces.size(), static_cast<std::size_t>(count));
      double angle = 0, big = 0;
      for (const auto& p : pieces) {
        angle += p.A;
        big += pathLength(p.netOuter);
      }
      EXPECT_NEAR(angle, m.totalAngle, 1e-12);
      // Radii between stations are interpolated, so split edges sit a little off the curve.
      EXPECT_NEAR(big, c.Cb, 1e-3 * c.Cb);
    }
  }
}

TEST(Reducer, TwoPiecesMeetAtTheHighestStation) {
  const ReducerModel m = calcReducer({100, 60, 25, 0, 16});
  const auto pieces = reducerPieces(m, {}, 2);
  EXPECT_NEAR(pieces[0].A, m.dev[8].phi, 1e-12);
  EXPECT_NEAR(pieces[0].A + pieces[1].A, m.totalAngle, 1e-12);
  const ReducerDev half = reducerDevAt(m, PI);
  EXPECT_EQ(half.phi, m.dev[8].phi);
  EXPECT_EQ(reducerDevAt(m, -1).phi, 0);
  EXPECT_EQ(reducerDevAt(m, 99).phi, m.totalAngle);
}

TEST(Reducer, ShapeHoldsTheStationPoints) {
  const ReducerModel m = calcReducer({100, 60, 25, 3, 12});
  const ReducerShape s = reducerShape(m);
  ASSERT_EQ(s.out.size(), 13u);
  for (std::size_t i = 0; i < s.out.size(); ++i) {
    EXPECT_NEAR(P2::len(s.out[i]), m.dev[i].Lb, 1e-9);  // apex at the origin
    EXPECT_NEAR(P2::len(s.inn[i]), m.dev[i].Ls, 1e-9);
  }
  EXPECT_EQ(s.outer.size(), 8u * 12 + 1);
  EXPECT_NEAR(s.box.W, s.box.x1 - s.box.x0, 1e-12);
}

// ---- sector pieces ------------------------------------------------------------------------

TEST(Sector, OutlineCountsAndLapLines) {
  const ConeModel cone = calcCone({300, 240, 30, 1, 0});
  const SectorPiece plain = coneFlatPiece(cone, {2, 1, 0});
  EXPECT_EQ(plain.cols.size(), 49u);
  EXPECT_EQ(plain.outline.size(), 98u);
  const double lap = 5;
  const SectorPiece lapped = coneFlatPiece(cone, {2, 1, lap});
  EXPECT_EQ(lapped.cols.size(), 49u + 12u);
  // The innermost lap column meets the small edge: its outer point is its
  // inner point, and the one after the last outer point merges.
  EXPECT_EQ(lapped.outline.size(), 2u * (49 + 12) - 1);
  // Every lap column's outer point lies on the line at the lap distance beside its seam.
  for (const auto& c : lapped.cols) {
    if (!c.lap) continue;
    const bool before = c.phi < 0;
    const double d = before ? -c.phi : c.phi - lapped.A;
    const double outer = c.hi * std::sin(d);
    if (c.hi < 152 - 1e-9) EXPECT_NEAR(outer, lap, 1e-9) << c.phi;  // clipped by the big edge otherwise
  }
  // The net edges are the sector's arcs.
  EXPECT_NEAR(P2::len(plain.seam0[1]), 150, 1e-12);
  EXPECT_NEAR(P2::len(plain.seam1[0]), 120, 1e-12);
}

// Worked by hand for a 2 rad sector of radii 150 and 120: apex at the
// origin, bisector up (negative y), seam 0 on the left.
TEST(Sector, PlacementApexAtOriginBisectorUp) {
  const SectorPiece p = coneFlatPiece(calcCone({300, 240, 30, 1, 0}), {2, 1, 0});
  const double s = std::sin(1.0), c = std::cos(1.0);
  EXPECT_NEAR(p.seam0[0][0], -120 * s, 1e-12);
  EXPECT_NEAR(p.seam0[0][1], -120 * c, 1e-12);
  EXPECT_NEAR(p.seam0[1][0], -150 * s, 1e-12);
  EXPECT_NEAR(p.seam1[1][0], 150 * s, 1e-12);
  EXPECT_NEAR(p.seam1[1][1], -150 * c, 1e-12);
  EXPECT_NEAR(p.box.y0, -152, 1e-12);  // outer arc plus big-end allowance, on the bisector
  EXPECT_NEAR(p.box.y1, -119 * c, 1e-12);
  EXPECT_NEAR(p.box.x0, -152 * s, 1e-12);
  EXPECT_NEAR(p.box.x1, 152 * s, 1e-12);
  EXPECT_NEAR(p.outline.front()[0], -152 * s, 1e-12);  // columns run from seam 0
}

TEST(Sector, LappedOutlinesAreSimple) {
  const Allowances allow{1.5, 1, 3};
  for (const auto& c : REDUCERS) {
    const ReducerModel m = calcReducer({c.Cb, c.Cs, c.h, c.e, c.n});
    EXPECT_TRUE(isSimpleOutline(reducerPiece(m, allow).outline)) << c.e;
    for (const auto& p : reducerPieces(m, allow, 4)) EXPECT_TRUE(isSimpleOutline(p.outline)) << c.e;
  }
  const CapModel cap = calcCap({1850.4, 72.5, 0, 12, 5});
  for (const auto& ring : cap.rings)
    EXPECT_TRUE(isSimpleOutline(capFlatPiece(ring, allow)->outline)) << ring.m;
}

// An eccentric reducer with a deep small-end allowance: the inner edge rises
// past the lap line over more than one lap column, which once drew a
// zero-width spike out of the seam.
TEST(Sector, LapBesideASteepInnerEdgeDrawsNoSpike) {
  const double Cb = 101.42713906243443, Cs = 38.07114929705858;
  const ReducerModel m = calcReducer({Cb, Cs, 15.792246542405335, 0, 12});
  const Allowances allow{4.687650247011334, 5.672013273462653, 2.5535547954495996};
  EXPECT_TRUE(isSimpleOutline(reducerPiece(m, allow).outline));
  for (const auto& p : reducerPieces(m, allow, 2)) EXPECT_TRUE(isSimpleOutline(p.outline));
}

// ---- right cone and bands -------------------------------------------------------------------

TEST(Cone, QuotedNumbersAndSurface) {
  const ConeModel m = calcCone({300, 240, 30, 4, 10});
  EXPECT_NEAR(m.rs, 120, 1e-12);
  EXPECT_NEAR(m.rb, 150, 1e-12);
  EXPECT_NEAR(m.ang, 2, 1e-12);
  EXPECT_NEAR(m.angDeg, 114.59, 5e-3);
  EXPECT_NEAR(m.chordB, 252.441, 5e-4);
  EXPECT_NEAR(m.height, 85.164, 5e-4);
  EXPECT_NEAR(m.cutC, 300 * 130 / 150.0, 1e-12);
  EXPECT_NEAR(m.trapB, 37.5, 1e-12);
  // Net area of the sector ring equals the frustum's lateral surface pi (R + r) L.
  const double surface = PI * (300 + 240) / (2 * PI) * 30;
  EXPECT_NEAR(0.5 * m.ang * (m.rb * m.rb - m.rs * m.rs), surface, 1e-9 * surface);
  EXPECT_NEAR(netArea(coneFlatPiece(m, {})), surface, 1e-3 * surface);
  for (int count : {1, 3, 8}) {
    const auto pieces = coneFlatPieces(m, {}, count);
    ASSERT_EQ(pieces.size(), static_cast<std::size_t>(count));
    double big = 0, small = 0;
    for (const auto& p : pieces) {
      big += pathLength(p.netOuter);
      small += pathLength(p.netInner);
    }
    EXPECT_NEAR(big, 300, 5e-4 * 300) << count;
    EXPECT_NEAR(small, 240, 5e-4 * 240) << count;
  }
}

// The layout height is the sector's true extent, also past a half turn.
TEST(Cone, HeightIsTheTrueExtentOfTheSector) {
  const ConeInput cases[] = {
      {300, 240, 30, 1, 0}, {300, 100, 50, 1, 0}, {300, 100, 35, 1, 0}, {600, 100, 90, 1, 0}};
  for (const auto& in : cases) {
    const ConeModel m = calcCone(in);
    const SectorPiece p = coneFlatPiece(m, {});
    EXPECT_NEAR(m.height, p.box.h, 1e-9) << "ang " << m.ang;
  }
  EXPECT_NEAR(calcCone({300, 100, 50, 1, 0}).height, 106.2, 0.05);  // ang = 4 rad
}

TEST(Bands, RowsPiecesAndSurface) {
  const double Cb = 900, Cs = 500, L = 120;
  const BandModel m = calcBands({Cb, Cs, L, {50, 40, 30}, 3});
  ASSERT_EQ(m.rows.size(), 3u);
  EXPECT_EQ(m.total, 9);
  EXPECT_NEAR(m.rows[0].Clo, Cb, 1e-9);
  EXPECT_NEAR(m.rows[2].Chi, Cs, 1e-9);
  double area = 0;
  for (const auto& row : m.rows) {
    const SectorPiece p = bandFlatPiece(row, {});
    EXPECT_NEAR(pathLength(p.netOuter), row.arcLo, 5e-4 * row.arcLo);
    EXPECT_NEAR(pathLength(p.netInner), row.arcHi, 5e-4 * row.arcHi);
    EXPECT_NEAR(row.W, p.box.h, 1e-9);
    area += 3 * netArea(p);
  }
  const double surface = PI * (Cb + Cs) / (2 * PI) * L;
  EXPECT_NEAR(area, surface, 2e-3 * surface);
  // One piece per band of a flat cone spans more than a half turn.
  const BandModel flat = calcBands({300, 100, 50, {20, 30}, 1});
  for (const auto& row : flat.rows) EXPECT_NEAR(row.W, bandFlatPiece(row, {}).box.h, 1e-9);
}

// ---- spherical cap --------------------------------------------------------------------------

TEST(Cap, QuotedNumbers) {
  const CapModel m = calcCap({1850.4, 72.5, 40, 12, 5});
  EXPECT_NEAR(m.a, 294.500, 5e-4);
  EXPECT_NEAR(m.Rs, 634.391, 5e-4);
  EXPECT_NEAR(m.phi, 27.660, 5e-4);
  EXPECT_NEAR(m.arc, 306.258, 5e-4);
  EXPECT_NEAR(m.ds, 57.252, 5e-4);
  EXPECT_EQ(m.capR, 20);
  ASSERT_EQ(m.nodes.size(), 6u);
  ASSERT_EQ(m.rings.size(), 5u);
  EXPECT_EQ(m.nodes.front().m, 1);
  EXPECT_EQ(m.rings.front().m, 1);
}

TEST(Cap, PetalsCoverTheSphericalZone) {
  const double C = 1850.4, rise = 72.5;
  const int gores = 12, segs = 5;
  const CapModel m = calcCap({C, rise, 0, gores, segs});
  EXPECT_EQ(m.rings.back().rin, 0);  // closes at the pole
  double area = 0;
  for (const auto& ring : m.rings) {
    const auto petal = capFlatPiece(ring, {1, 3, 2});
    ASSERT_TRUE(petal.has_value()) << ring.m;
    const auto net = capFlatPiece(ring, {});
    area += gores * netArea(*net);
  }
  // Archimedes: the zone of a sphere of radius Rs from the pole to polar angle phi.
  const double zone = 2 * PI * m.Rs * m.Rs * (1 - std::cos(m.phi * RAD));
  EXPECT_NEAR(area, zone, 5e-3 * zone);
  // The pole petal has no small edge; its small-end allowance is ignored.
  const auto pole = capFlatPiece(m.rings.back(), {0, 5, 0});
  for (const auto& c : pole->cols) EXPECT_EQ(c.lo, 0);
}

TEST(Cap, RingTooNarrowForAllowanceAndLapIsNone) {
  const CapModel m = calcCap({1850.4, 72.5, 40, 12, 5});
  const CapRing& last = m.rings.back();
  ASSERT_GT(last.rin, 1e-9);
  EXPECT_FALSE(capFlatPiece(last, {0, last.rin / 2, last.rin / 2}).has_value());
  EXPECT_TRUE(capFlatPiece(last, {0, last.rin / 4, last.rin / 4}).has_value());
}

// ---- triangulation ------------------------------------------------------------------------

TEST(Tri, LinesMatchTheUniversalReducer) {
  for (double e : {0.0, 2.0, -3.0}) {
    const TriModel t = calcTri({25, 100, 60, e});
    const ReducerModel u = calcReducer({100, 60, 25, -e, 24});
    for (int i = 0; i <= 12; ++i) EXPECT_NEAR(t.lines[12 - i], u.st[i].Lu, 1e-9) << e << " " << i;
  }
}

TEST(Tri, PlacedNetKeepsTrueLengthsAndCircumferences) {
  const TriModel t = calcTri({40, 300, 180, 5});
  const TriFlat f = triFlatGeometry(t, {2, 1, 3});
  ASSERT_EQ(f.B.size(), 25u);
  EXPECT_NEAR(pathLength(f.B), 300, 1e-9);
  EXPECT_NEAR(pathLength(f.S), 180, 1e-9);
  for (int i = 0; i <= 24; ++i) {
    const int k = i <= 12 ? 12 - i : i - 12;  // line number minus one
    EXPECT_NEAR(dist(f.B[i], f.S[i]), t.lines[k], 1e-9) << i;
  }
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(dist(f.B[i + 1], f.S[i]), t.diag[11 - i], 1e-9) << i;
  // Allowances along each line, laps outward beside both seams.
  EXPECT_NEAR(dist(f.Be[5], f.Se[5]), dist(f.B[5], f.S[5]) + 3, 1e-9);
  EXPECT_LT(P2::dot(f.n0, P2::sub(f.B[1], f.B[0])), 0);
  EXPECT_LT(P2::dot(f.nL, P2::sub(f.B[23], f.B[24])), 0);
  EXPECT_EQ(f.outline.size(), 25u * 2 + 4);
  // The mirror keeps the placed half's lengths and fixes line 1.
  EXPECT_NEAR(dist(f.ref(f.big[3]), f.ref(f.small[3])), dist(f.big[3], f.small[3]), 1e-9);
  EXPECT_NEAR(dist(f.ref(f.big[12]), f.big[12]), 0, 1e-12);
}

// Triangles laid on the wrong side fold the net back over itself.
TEST(Tri, NetsAndPiecesDoNotFold) {
  for (double e : {-15.0, -5.0, 0.0, 5.0, 15.0}) {
    const TriModel t = calcTri({40, 300, 180, e});
    EXPECT_TRUE(isSimpleOutline(triFlatGeometry(t, {2, 1, 3}).outline)) << e;
    for (const auto& p : triFlatPieces(t, {2, 1, 3}, 4)) EXPECT_TRUE(isSimpleOutline(p.outline)) << e;
  }
}

TEST(Tri, SplitPiecesByCount) {
  const TriModel t = calcTri({40, 300, 180, 5});
  struct Split {
    int count;
    std::vector<int> from;
  };
  const Split splits[] = {{2, {0, 12}}, {3, {0, 8, 16}}, {4, {0, 6, 12, 18}}, {24, {}}};
  for (const auto& s : splits) {
    const auto pieces = triFlatPieces(t, {1, 1, 2}, s.count);
    ASSERT_EQ(pieces.size(), static_cast<std::size_t>(s.count));
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (!s.from.empty()) EXPECT_EQ(*pieces[k].from, s.from[k]);
      const int lines = *pieces[k].to - *pieces[k].from + 1;
      EXPECT_EQ(pieces[k].outline.size(), 2u * lines + 4);
    }
    EXPECT_EQ(*pieces.back().to, 24);
  }
  // A count that does not divide 24 is the caller's error; it must still stay inside the net.
  for (const auto& p : triFlatPieces(t, {1, 1, 2}, 48)) {
    EXPECT_LE(*p.from, *p.to);
    EXPECT_LE(*p.to, 24);
  }
  const auto whole = triFlatPieces(t, {}, 1);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_FALSE(whole[0].from.has_value());
  EXPECT_EQ(whole[0].outline.size(), 50u);
}

}  // namespace
