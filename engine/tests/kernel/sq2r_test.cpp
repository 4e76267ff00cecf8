// Square-to-round transitions: hand-layout lengths against the solid, the
// development against its own 3-D hull (isometry, edge lengths, areas),
// allowances, notches and the grid layout.
#include "sheetmetal/kernel/sq2r.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using namespace sm::kernel;

// Straight-line distance in space; the three-argument std::hypot is the C++17 overload.
double dist3(const Pt3& a, const Pt3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
double dist2(const Pt& a, const Pt& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Half the length of the cross product of the two edges leaving a, which is the triangle's area in
// space. Its sum over a piece's triangles is compared with the area of the flat net.
double area3(const Pt3& a, const Pt3& b, const Pt3& c) {
  const Pt3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return 0.5 * std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
}

// A 500 by 500 square with x from -250 to 250, height 100, and a circle of circumference 1570.8,
// so r is about 250, half the side. All three allowances are 1, and the allowance offset test
// relies on that value.
SqPiecesInput defaultTransition(int parts, int n = 20) {
  SqPiecesInput in;
  in.x0 = -250;
  in.x1 = 250;
  in.W = 500;
  in.H = 100;
  in.r = 1570.8 / (2 * PI);
  in.n = n;
  in.parts = parts;
  in.aSq = 1;
  in.aRd = 1;
  in.lap = 1;
  return in;
}

// ---- hand-layout lengths --------------------------------------------------------

TEST(Sq2r, CentredLengthsAreCornerToCirclePointDistances) {
  // A quarter of n divisions holds n/4 intervals, so n/4 + 1 points with both ends included: 6
  // points for n = 20 and 10 for n = 36.
  for (int n : {20, 36}) {
    const Sq2rInput in{600, 400, 250, 1000, n};
    const Sq2rModel m = calcSq2r(in);
    ASSERT_EQ(m.pts.size(), static_cast<std::size_t>(n / 4 + 1));
    for (const auto& line : m.pts) {
      // The corner sits on the base at z = 0. The circle point takes its polar angle from the y
      // axis (sin gives x, cos gives y) at height H, so each expected length is a true 3-D
      // distance.
      const Pt3 corner{in.L / 2, in.W / 2, 0};
      const Pt3 point{m.r * std::sin(line.phi * RAD), m.r * std::cos(line.phi * RAD), in.H};
      EXPECT_NEAR(line.len, dist3(corner, point), 1e-9);
    }
    // Each quarter point goes to either the long list or the wide list, and the wide list starts
    // from 90 degrees.
    EXPECT_EQ(m.long_.size() + m.wide.size(), m.pts.size());
    EXPECT_EQ(m.wide.front().phi, 90);
  }
  // For 20 divisions the step is 18 degrees, so the quarter points 0 to 90 split three and three.
  // The EXPECT_EQ checks on these vectors compare the angles exactly.
  const Sq2rModel m20 = calcSq2r({500, 500, 100, 1570.8, 20});
  std::vector<double> longPhi, widePhi;
  for (const auto& l : m20.long_) longPhi.push_back(l.phi);
  for (const auto& l : m20.wide) widePhi.push_back(l.phi);
  EXPECT_EQ(longPhi, (std::vector<double>{0, 18, 36}));
  EXPECT_EQ(widePhi, (std::vector<double>{90, 72, 54}));
  // A square end: the long and the wide lines mirror each other.
  EXPECT_DOUBLE_EQ(m20.hLong, m20.hWide);
  for (std::size_t i = 0; i < m20.long_.size(); ++i) EXPECT_NEAR(m20.long_[i].len, m20.wide[i].len, 1e-9);
}

TEST(Sq2r, EccentricLengthsAreCornerToCirclePointDistances) {
  // Going by what is checked: a is r plus the 40 offset, b is the rest of the 800 length, pitch is
  // 1200 over 36, and in.H is 300.
  const Sq2rOffInput in{800, 500, 300, 1200, 40};
  const Sq2rOffModel m = calcSq2rOff(in);
  EXPECT_NEAR(m.a, m.r + 40, 1e-12);
  EXPECT_NEAR(m.b, 800 - m.a, 1e-12);
  auto point = [&](double phi) { return Pt3{m.r * std::sin(phi * RAD), m.r * std::cos(phi * RAD), in.H}; };
  // Five lines per side at 10-degree steps, 0 to 40. Near-side lines use the mirrored, negative
  // angles, and wide lines count down from 90.
  for (int k = 0; k < 5; ++k) {
    // Circle centre at the origin: the near corner at x = -a, the far one at x = +b.
    const Pt3 nearCorner{-m.a, in.W / 2, 0}, farCorner{m.b, in.W / 2, 0};
    const Pt3 mirrored = point(10.0 * k);
    EXPECT_NEAR(m.farLong[k], dist3(farCorner, mirrored), 1e-9);
    EXPECT_NEAR(m.farWide[k], dist3(farCorner, point(90 - 10.0 * k)), 1e-9);
    EXPECT_NEAR(m.nearLong[k], dist3(nearCorner, point(-10.0 * k)), 1e-9);
    EXPECT_NEAR(m.nearWide[k], dist3(nearCorner, point(-(90 - 10.0 * k))), 1e-9);
  }
  // The near flat triangle spans the 40 gap and rises the full height 300.
  EXPECT_NEAR(m.triNear, std::hypot(40, 300), 1e-12);
  EXPECT_NEAR(m.pitch, 1200.0 / 36, 1e-12);
}

// ---- the development checked against its own solid ------------------------------

struct Shape {
  // name only labels failure output; the other fields feed straight into SqPiecesInput.
  const char* name;
  double x0, x1, W, H, r;
};

// The cases cover a circle centre (x = 0) inside the x range and outside it (30 to 530). They also
// cover a radius larger than half the width (260 against 150).
const Shape SHAPES[] = {
    {"centred square", -250, 250, 500, 100, 250},
    {"oblong", -400, 400, 300, 350, 100},
    {"eccentric", -120, 380, 400, 250, 90},
    {"centre outside x-range", 30, 530, 400, 300, 80},
    {"circle larger than square", -150, 150, 300, 200, 260},
};

// 5 shapes times 4 part counts times 2 division counts give 40 inputs. The three allowances differ
// (3, 2, 4), so swapping one for another would change the outline.
std::vector<SqPiecesInput> developmentCases() {
  std::vector<SqPiecesInput> out;
  for (const auto& s : SHAPES)
    for (int parts : {1, 2, 4, 8})
      for (int n : {20, 36}) {
        SqPiecesInput in;
        in.x0 = s.x0;
        in.x1 = s.x1;
        in.W = s.W;
        in.H = s.H;
        in.r = s.r;
        in.n = n;
        in.parts = parts;
        in.aSq = 3;
        in.aRd = 2;
        in.lap = 4;
        out.push_back(in);
      }
  return out;
}

// Identifies the failing input in assertion messages.
std::string label(const SqPiecesInput& in) {
  return "x0=" + std::to_string(in.x0) + " r=" + std::to_string(in.r) + " parts=" + std::to_string(in.parts) +
         " n=" + std::to_string(in.n);
}

// tl holds triangles as vertex indices. fp maps an index to its flat point and P3 maps it to its
// solid point. Each side must keep its solid length, to a relative 1e-9 (absolute for sides under
// 1).
TEST(Sq2rDevelopment, EveryFlatTriangleHasItsSolidSideLengths) {
  for (const auto& in : developmentCases()) {
    const SqDevelopment dev = sqPieces(in);
    for (const auto& piece : dev.pieces)
      for (const auto& t : piece.tl)
        for (int e = 0; e < 3; ++e) {
          // Sides (0,1), (1,2) and (2,0), using the modulo to wrap.
          const int a = t[e], b = t[(e + 1) % 3];
          const double solid = dist3(dev.P3(a), dev.P3(b));
          EXPECT_NEAR(dist2(piece.fp.at(a), piece.fp.at(b)), solid, 1e-9 * std::max(1.0, solid)) << label(in);
        }
  }
}

// Edges tagged "s" lie on the square opening and "r" on the round one. Summed over all pieces,
// they must give the square's perimeter and the circumference.
TEST(Sq2rDevelopment, DevelopedEdgesAddUpToTheOpenings) {
  for (const auto& in : developmentCases()) {
    const SqDevelopment dev = sqPieces(in);
    double square = 0, round = 0, flatArea = 0, solidArea = 0;
    for (const auto& piece : dev.pieces) {
      for (const auto& e : piece.E) {
        if (e.t == "s") square += dist2(e.a, e.b);
        if (e.t == "r") round += dist2(e.a, e.b);
      }
      flatArea += std::fabs(polyArea(piece.net));
      for (const auto& t : piece.tl) solidArea += area3(dev.P3(t[0]), dev.P3(t[1]), dev.P3(t[2]));
      // orient must match the sign of the net polygon's signed area.
      EXPECT_EQ(piece.orient, polyArea(piece.net) > 0 ? 1 : -1);
    }
    // The circle is sampled in at most 2.25 degree chords.
    const double C = 2 * PI * in.r;
    // The square perimeter is exact: for the centred square, 2 * 500 + 2 * 500 = 2000.
    EXPECT_NEAR(square, 2 * (in.x1 - in.x0) + 2 * in.W, 1e-9 * square) << label(in);
    // Chords fall short of the arc by about theta squared over 24. At 2.25 degrees (0.0393 rad)
    // that is about 6.4e-5, inside the 1e-4 tolerance.
    EXPECT_NEAR(round, C, 1e-4 * C) << label(in);
    // An isometric development keeps area, so the net equals the summed solid triangles.
    EXPECT_NEAR(flatArea, solidArea, 1e-9 * solidArea) << label(in);
  }
}

// Counts only a proper crossing: each segment's ends must lie strictly on opposite sides of the
// other's line by more than 1e-9. Shared endpoints, touching and collinear overlap do not count.
bool segmentsCross(Pt a, Pt b, Pt c, Pt d) {
  const double d1 = P2::cross(P2::sub(b, a), P2::sub(c, a)), d2 = P2::cross(P2::sub(b, a), P2::sub(d, a));
  const double d3 = P2::cross(P2::sub(d, c), P2::sub(a, c)), d4 = P2::cross(P2::sub(d, c), P2::sub(b, c));
  return ((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) &&
         ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9));
}

// Tests every pair of non-adjacent edges, with the closing edge wrapping through % n. Starting j
// at i + 2 skips neighbours, and the first and last edges are skipped because they share point 0.
bool isSimple(const Polyline& p) {
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      if (segmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return false;
    }
  return true;
}

// A triangle laid on the wrong side keeps its lengths but folds the net
// back over itself: every net and cut outline must stay a simple polygon.
TEST(Sq2rDevelopment, NetsAndOutlinesDoNotFoldBack) {
  for (const auto& in : developmentCases()) {
    // Marker notches are switched on, so their V points are part of the outline under test.
    SqPiecesInput marked = in;
    marked.mark = SqMark{0.9, 10};
    const SqDevelopment dev = sqPieces(marked);
    for (const auto& piece : dev.pieces) {
      EXPECT_TRUE(isSimple(piece.net)) << label(in);
      Polyline outline;
      for (const auto& o : piece.outline) outline.push_back(o.p);
      EXPECT_TRUE(isSimple(outline)) << label(in);
    }
  }
}

// Seen from outside and never mirrored: a triangle that turns
// counter-clockwise in the flat has its solid normal pointing out of the
// hull (away from the midpoint of the two opening centres).
TEST(Sq2rDevelopment, PiecesAreSeenFromOutside) {
  for (const auto& in : developmentCases()) {
    const SqDevelopment dev = sqPieces(in);
    // The circle centre is at x = 0 and the square's centre at (x0 + x1) / 2, so their midpoint
    // has x = (x0 + x1) / 4 at half height. For x from 30 to 530 that gives x = 140.
    const Pt3 inside{(in.x0 + in.x1) / 4, 0, in.H / 2};
    for (const auto& piece : dev.pieces)
      for (const auto& t : piece.tl) {
        const Pt a = piece.fp.at(t[0]), b = piece.fp.at(t[1]), c = piece.fp.at(t[2]);
        const double flat = P2::cross(P2::sub(b, a), P2::sub(c, a));
        const Pt3 A = dev.P3(t[0]), B = dev.P3(t[1]), C = dev.P3(t[2]);
        const Pt3 u{B[0] - A[0], B[1] - A[1], B[2] - A[2]}, w{C[0] - A[0], C[1] - A[1], C[2] - A[2]};
        // n is the solid normal by the same cross product. out is its dot product with the offset
        // from the inside point to the centroid, and it is positive when the normal points away.
        const Pt3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        double out = 0;
        for (int i = 0; i < 3; ++i) out += n[i] * ((A[i] + B[i] + C[i]) / 3 - inside[i]);
        // Near-zero triangles have a sign that is only rounding noise.
        if (std::fabs(flat) < 1e-9 || std::fabs(out) < 1e-9) continue;  // degenerate sliver
        // The flat turn and the outward normal must agree in sign, so no piece is mirrored.
        EXPECT_GT(flat * out, 0) << label(in);
      }
  }
}

// map3 takes a piece, a triangle and a flat point. At the triangle's own vertices it must give
// back the solid vertex, to within the looser 1e-7.
TEST(Sq2rDevelopment, SpatialMapTakesFlatPointsToTheSolid) {
  for (const auto& in : developmentCases()) {
    const SqDevelopment dev = sqPieces(in);
    for (std::size_t pi = 0; pi < dev.pieces.size(); ++pi) {
      const auto& piece = dev.pieces[pi];
      for (std::size_t ti = 0; ti < piece.tl.size(); ++ti)
        for (int v : piece.tl[ti]) {
          const Pt3 mapped = dev.map3(static_cast<int>(pi), static_cast<int>(ti), piece.fp.at(v));
          EXPECT_NEAR(dist3(mapped, dev.P3(v)), 0, 1e-7) << label(in);
        }
    }
  }
}

TEST(Sq2rDevelopment, PieceStructureByPartCount) {
  for (int parts : {1, 2, 4, 8}) {
    const SqDevelopment dev = sqPieces(defaultTransition(parts));
    ASSERT_EQ(dev.pieces.size(), static_cast<std::size_t>(parts));
    for (std::size_t i = 0; i < dev.pieces.size(); ++i) {
      const auto& p = dev.pieces[i];
      if (parts == 4) {
        int corners = 0;
        // A "Q" vertex is a square corner. With 4 parts each piece holds exactly one, between two
        // half sides.
        for (int v : p.sq) corners += dev.V[v].k == "Q";
        EXPECT_EQ(corners, 1);
        EXPECT_EQ(p.sq.size(), 3u);  // half side, corner, half side
      }
      if (parts == 8) {
        // With 8 parts the pieces alternate: even indices are side plates with one circle vertex,
        // and odd indices are corner fans with one square vertex.
        if (i % 2 == 0) {
          EXPECT_EQ(p.ci.size(), 1u) << "side plate " << i;
          EXPECT_EQ(p.sq.size(), 3u);
        } else {
          EXPECT_EQ(p.sq.size(), 1u) << "corner fan " << i;
          EXPECT_GT(p.box.w, 10);  // laid flat, not collapsed
          EXPECT_GT(p.box.h, 10);
        }
      }
    }
  }
}

// Seam vertices "M" on the long sides (|y| = W/2) sit at the circle centre's x when it lies
// strictly inside the range. Otherwise they sit at the range's middle: 30 to 530 gives 280, and 0
// to 400 gives 200.
TEST(Sq2rDevelopment, LongSideSeamsFaceTheCircleCentreWhenWithinTheSquare) {
  struct SeamCase {
    double x0, x1, xm;
  };
  const SeamCase cases[] = {{-250, 250, 0}, {-120, 380, 0}, {30, 530, 280}, {0, 400, 200}, {-400, 0, -200}};
  for (const auto& c : cases) {
    SqPiecesInput in = defaultTransition(4);
    in.x0 = c.x0;
    in.x1 = c.x1;
    const SqDevelopment dev = sqPieces(in);
    int longSide = 0;
    for (const auto& v : dev.V)
      if (v.k == "M" && std::fabs(v.p[1]) == in.W / 2) {
        EXPECT_EQ(v.p[0], c.xm) << c.x0;
        ++longSide;
      }
    EXPECT_EQ(longSide, 2);
  }
}

// A corner fan has a single square vertex, so no chord to stand it upright
// by: it keeps the position it was unfolded in.
TEST(Sq2rDevelopment, CornerFansStayAsUnfolded) {
  // With 36 divisions and 8 parts, the fans are the odd-indexed pieces. s0 sits at the origin and
  // s1 on the positive y axis at their true distance.
  const SqDevelopment dev = sqPieces(defaultTransition(8, 36));
  for (std::size_t i = 1; i < dev.pieces.size(); i += 2) {
    const auto& fan = dev.pieces[i];
    ASSERT_EQ(fan.sq.size(), 1u);
    EXPECT_EQ(fan.fp.at(fan.s0), (Pt{0, 0}));
    EXPECT_EQ(fan.fp.at(fan.s1)[0], 0);
    EXPECT_NEAR(fan.fp.at(fan.s1)[1], dist3(dev.P3(fan.s0), dev.P3(fan.s1)), 1e-9);
  }
}

// Two pieces of the centred square are mirror halves, so their areas and box sizes agree within
// 1e-6.
TEST(Sq2rDevelopment, TwoPiecesOfASquareTransitionAreCongruent) {
  const SqDevelopment dev = sqPieces(defaultTransition(2));
  ASSERT_EQ(dev.pieces.size(), 2u);
  const auto &a = dev.pieces[0], &b = dev.pieces[1];
  EXPECT_NEAR(std::fabs(polyArea(a.net)), std::fabs(polyArea(b.net)), 1e-6);
  EXPECT_NEAR(a.box.w, b.box.w, 1e-6);
  EXPECT_NEAR(a.box.h, b.box.h, 1e-6);
  // The seams lie on the middles of the two width sides (x = x0 and x = x1).
  EXPECT_EQ(dev.V[a.s0].p[0], -250);
  EXPECT_EQ(dev.V[b.s0].p[0], 250);
}

// ---- corner notches ----------------------------------------------------------------

TEST(Sq2rNotches, CornerNotchAnglesOfTheDefaultTransition) {
  // For 1, 2 and 4 parts there is one notch per square corner, and the default transition gives
  // 47.42 degrees each. With 8 parts each side plate carries notches at both of its corners
  // (158.20 degrees), and the fans carry none.
  for (int parts : {1, 2, 4}) {
    const SqDevelopment dev = sqPieces(defaultTransition(parts));
    ASSERT_EQ(dev.cornerNotch.size(), 4u) << parts;
    for (const auto& c : dev.cornerNotch) {
      EXPECT_NEAR(c.deg, 47.42, 0.005) << parts;
      EXPECT_FALSE(c.overlap);
    }
  }
  const SqDevelopment eight = sqPieces(defaultTransition(8));
  ASSERT_EQ(eight.cornerNotch.size(), 8u);
  for (const auto& c : eight.cornerNotch) {
    EXPECT_EQ(c.piece % 2, 0) << "fans carry no corner notch";
    EXPECT_NEAR(c.deg, 158.20, 0.005);
  }
}

// Every outline point flagged as a notch must coincide with a net vertex, and one piece has four
// of them, one per corner.
TEST(Sq2rNotches, NotchPointIsTheNetCornerAndAllowancesAreParallel) {
  const SqDevelopment dev = sqPieces(defaultTransition(1));
  const auto& piece = dev.pieces[0];
  int notchPoints = 0;
  for (const auto& o : piece.outline)
    if (o.notch) {
      ++notchPoints;
      bool isNetCorner = false;
      for (const auto& p : piece.net) isNetCorner |= dist2(p, o.p) < 1e-12;
      EXPECT_TRUE(isNetCorner);
    }
  EXPECT_EQ(notchPoints, 4);
  // In each allowance quad, f[0] and f[1] lie on the net edge and f[2] and f[3] on its offset. A
  // cross product with the unit edge direction gives each point's perpendicular distance.
  for (const auto& q : piece.quads) {
    // Offset edge at the allowance from its net edge, on both ends.
    const Pt d = P2::unit(P2::sub(q.f[1], q.f[0]));
    const double off = 1;  // every allowance of the default case
    EXPECT_NEAR(std::fabs(P2::cross(d, P2::sub(q.f[2], q.f[0]))), off, 1e-9);
    EXPECT_NEAR(std::fabs(P2::cross(d, P2::sub(q.f[3], q.f[0]))), off, 1e-9);
  }
}

// A 200 square with r = 260 sends the corners into overlap. They are flagged with a 0-degree angle
// instead of raising an error.
TEST(Sq2rNotches, LargeCircleGivesOverlapCornersWithoutError) {
  SqPiecesInput in = defaultTransition(1);
  in.x0 = -100;
  in.x1 = 100;
  in.W = 200;
  in.H = 40;
  in.r = 260;
  const SqDevelopment dev = sqPieces(in);
  ASSERT_FALSE(dev.cornerNotch.empty());
  for (const auto& c : dev.cornerNotch) {
    EXPECT_TRUE(c.overlap);
    EXPECT_EQ(c.deg, 0);
  }
}

// With all allowances at zero, the outline is the net point for point. There are no allowance
// quads and no corner notches.
TEST(Sq2rNotches, ZeroAllowancesGiveTheNetPolygon) {
  for (int parts : {1, 2, 4, 8}) {
    SqPiecesInput in = defaultTransition(parts);
    in.aSq = in.aRd = in.lap = 0;
    const SqDevelopment dev = sqPieces(in);
    EXPECT_TRUE(dev.cornerNotch.empty());
    for (const auto& piece : dev.pieces) {
      ASSERT_EQ(piece.outline.size(), piece.net.size());
      for (std::size_t i = 0; i < piece.net.size(); ++i) EXPECT_EQ(piece.outline[i].p, piece.net[i]);
      EXPECT_TRUE(piece.quads.empty());
    }
  }
}

// ---- marker notches ----------------------------------------------------------------

int interiorDivisionPoints(const SqDevelopment& dev, const SqPiece& piece) {
  // The first and last circle vertices of a piece lie on its seams, so only interior division
  // vertices carry a marker.
  int count = 0;
  for (std::size_t c = 1; c + 1 < piece.ci.size(); ++c) count += dev.V[piece.ci[c]].div;
  return count;
}

TEST(Sq2rMarkers, OneNotchPerInteriorDivisionPoint) {
  // Both a positive and a zero round-end allowance must give the same notch count.
  for (double aRd : {2.0, 0.0}) {  // a zero round-end allowance is valid input
    for (int parts : {1, 2, 4, 8})
      for (int n : {20, 36}) {
        SqPiecesInput in = defaultTransition(parts, n);
        in.aRd = aRd;
        in.mark = SqMark{0.9, 10};
        const SqDevelopment dev = sqPieces(in);
        for (const auto& piece : dev.pieces) {
          EXPECT_EQ(piece.marks, interiorDivisionPoints(dev, piece)) << parts << " " << n << " aRd " << aRd;
          int marked = 0, apexes = 0;
          for (const auto& o : piece.outline) {
            marked += o.mark;
            apexes += o.apex;
          }
          // A V end clamped onto a segment end merges with it.
          EXPECT_GE(marked, 2 * piece.marks);
          EXPECT_LE(marked, 3 * piece.marks);
          EXPECT_EQ(apexes, piece.marks);
        }
      }
  }
}

TEST(Sq2rMarkers, ZeroRoundAllowanceNotchSitsOnTheNetEdge) {
  SqPiecesInput in = defaultTransition(1);
  in.aRd = 0;
  in.mark = SqMark{0.9, 10};
  const SqDevelopment dev = sqPieces(in);
  const auto& piece = dev.pieces[0];
  // The V is 0.9 deep with a 10-degree opening, so the half-width is 0.9 * tan(5 degrees), about
  // 0.0787, and the mouth is about 0.157 wide.
  const double hw = 0.9 * std::tan(5 * RAD);
  int apexes = 0;
  // Skipping both ends of the outline keeps i - 1 and i + 1 valid.
  for (std::size_t i = 1; i + 1 < piece.outline.size(); ++i) {
    if (!piece.outline[i].apex) continue;
    ++apexes;
    // A V point clamped onto a segment end merges with it; the mouth keeps its width.
    const Pt a = piece.outline[i - 1].p, b = piece.outline[i + 1].p;
    EXPECT_NEAR(dist2(a, b), 2 * hw, 1e-9);
    // The V's mouth lies on a round net edge.
    bool onNet = false;
    for (const auto& e : piece.E)
      if (e.t == "r") {
        // e.d is the edge's unit direction. across is the distance from the edge line, and along
        // must fall within the edge's length.
        const double across = std::fabs(P2::cross(e.d, P2::sub(a, e.a)));
        const double along = P2::dot(e.d, P2::sub(a, e.a));
        onNet |= across < 1e-9 && along > -1e-9 && along < dist2(e.a, e.b) + 1e-9;
      }
    EXPECT_TRUE(onNet);
  }
  EXPECT_EQ(apexes, piece.marks);
  EXPECT_GT(piece.marks, 0);
}

// A notch 40 deep with a 60-degree opening must be refused with a KernelError carrying exactly
// this message. FAIL is reached only if nothing is thrown.
TEST(Sq2rMarkers, TooWideNotchFailsWithTheSentence) {
  SqPiecesInput in = defaultTransition(1);
  in.mark = SqMark{40, 60};
  try {
    sqPieces(in);
    FAIL() << "expected a refusal";
  } catch (const KernelError& e) {
    EXPECT_STREQ(e.what(), "标记豁口宽于所在料边，请减小深度或角度");
  }
}

struct SqAllowances {
  double aSq, aRd, lap;
};

// Same as defaultTransition but with 36 divisions and caller-chosen geometry and allowances.
SqPiecesInput transition36(double x0, double x1, double W, double H, double r, int parts, SqAllowances a) {
  SqPiecesInput in;
  in.x0 = x0;
  in.x1 = x1;
  in.W = W;
  in.H = H;
  in.r = r;
  in.n = 36;
  in.parts = parts;
  in.aSq = a.aSq;
  in.aRd = a.aRd;
  in.lap = a.lap;
  return in;
}

// One piece of a flat transition with a small mouth unfolds to nearly a
// full turn; its two seams face each other across a gap narrower than two
// laps. With smaller laps it develops.
TEST(Sq2rOutline, LapsMeetingAcrossTheSeamGapAreRefused) {
  // With one part and lap 4.86 this case is refused. A smaller lap of 1, or keeping 4.86 and
  // splitting into 2 parts, must both develop.
  SqPiecesInput in = transition36(-32.735271587536026, 163.70035606514244, 524.645010827587,
                                  63.130293395023244, 32.49687614590454, 1, {7.34, 0.9, 4.86});
  try {
    sqPieces(in);
    FAIL() << "expected a refusal";
  } catch (const KernelError& e) {
    EXPECT_STREQ(e.what(), "接缝两侧的搭接在展开图上相互重叠，请减小环缝搭接或增加分份");
  }
  in.lap = 1;
  EXPECT_NO_THROW(sqPieces(in));
  in.lap = 4.86;
  in.parts = 2;
  EXPECT_NO_THROW(sqPieces(in));
}

// A notch pushed clear of a corner used to end a hair before it, and an
// allowance of a few microns put a corner notch's points together: cut
// segments shorter than any machine step.
TEST(Sq2rOutline, NoOutlineSegmentShorterThanAMachineStep) {
  // Every outline segment, including the closing one, must be at least 1e-3 long, for both a notch
  // near a corner and an allowance of 0.0008.
  SqPiecesInput notchAtCorner =
      transition36(-44.78512757142147, 220.91735074309088, 303.3800822487008, 314.1354464482252,
                   34.02442054002651, 2, {1.799143980534649, 2.433484012227808, 4.836221878131339});
  notchAtCorner.mark = SqMark{0.4707886115988928, 30.426654257777773};
  SqPiecesInput tinyAllowance = defaultTransition(4, 36);
  tinyAllowance.aSq = 0.0008;
  for (const SqPiecesInput& in : {notchAtCorner, tinyAllowance})
    for (const auto& piece : sqPieces(in).pieces) {
      const auto& o = piece.outline;
      for (size_t i = 0; i < o.size(); ++i) EXPECT_GE(dist2(o[i].p, o[(i + 1) % o.size()].p), 1e-3) << i;
    }
}

// Without a mark, no piece counts markers or flags outline points.
TEST(Sq2rMarkers, NoMarkNoNotchPoints) {
  const SqDevelopment dev = sqPieces(defaultTransition(4));
  for (const auto& piece : dev.pieces) {
    EXPECT_EQ(piece.marks, 0);
    for (const auto& o : piece.outline) EXPECT_FALSE(o.mark);
  }
}

// ---- division lines and layout -----------------------------------------------------------

TEST(Sq2rLines, DivisionLinesAreTrueLengthsAndSkipAddedPoints) {
  // Each division line's flat length must equal its stored true length. With 36 divisions the step
  // is 10 degrees, so angles ending in 5, such as 45, belong to added points only.
  for (int parts : {1, 8}) {
    const SqDevelopment dev = sqPieces(defaultTransition(parts, 36));
    std::set<std::pair<int, double>> seen;
    for (const auto& piece : dev.pieces)
      for (const auto& l : piece.lines) {
        EXPECT_NEAR(dist2(l.a, l.b), l.len, 1e-9 * l.len);
        EXPECT_NE(std::fmod(l.phi, 10), 5) << "45-degree points are no division points";
        // Lines shared between pieces collapse in the set by corner and angle. That leaves 4
        // corners times 10 points (0 to 90 degrees) whatever the part count.
        seen.insert({l.q, l.phi});
      }
    // Each corner sees its quarter: 10 division points at 36 parts, both ends included.
    EXPECT_EQ(seen.size(), 4u * 10u) << parts;
  }
}

// 8 pieces sit in 4 columns, and the gap g is 8 percent of the larger cell dimension. Rows step by
// mh + 1.8g and columns by mw + g, with each cut centred in its cell. 2 parts use 2 columns and 1
// part uses 1.
TEST(Sq2rLayout, GridCellsAndDrawingCoordinates) {
  const SqDevelopment dev = sqPieces(defaultTransition(8));
  const SqFlatGeometry g = sqPieceFlatGeometry(dev);
  EXPECT_EQ(g.cols, 4);
  ASSERT_EQ(g.cutGeo.size(), 8u);
  EXPECT_NEAR(g.g, 0.08 * std::max(g.mw, g.mh), 1e-12);
  for (std::size_t i = 0; i < g.cutGeo.size(); ++i) {
    const auto& rec = g.cutGeo[i];
    EXPECT_EQ(rec.l, "cut");
    EXPECT_TRUE(rec.c);
    const BBox b = bboxOf(rec.p);
    const int row = static_cast<int>(i) / g.cols, col = static_cast<int>(i) % g.cols;
    // Top edge on the row line (drawing y grows downward), centred in its cell.
    EXPECT_NEAR(b.y0, row * (g.mh + 1.8 * g.g), 1e-9);
    EXPECT_NEAR((b.x0 + b.x1) / 2, col * (g.mw + g.g) + g.mw / 2, 1e-9);
  }
  EXPECT_EQ(sqPieceFlatGeometry(sqPieces(defaultTransition(2))).cols, 2);
  EXPECT_EQ(sqPieceFlatGeometry(sqPieces(defaultTransition(1))).cols, 1);
}

}  // namespace
