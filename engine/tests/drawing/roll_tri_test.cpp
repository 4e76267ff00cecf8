/*
 * Checks the triangulated roll mesh that triMesh builds from a calcTri model and its flat
 * geometry. At tau 0 (flat) and tau 1 (formed), each of the 25 paired points of the two rows must
 * stay its generator's true length apart. The formed rows must lie on their circles, with each
 * row's first and last point meeting at the seam. When the last allowance is nonzero, each lap
 * polygon must share a plane with the end triangle it continues.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "roll_checks.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/reducer.hpp"

namespace {

using namespace sm::drawing;
using namespace rollcheck;
namespace K = sm::kernel;

struct TriCase {
  const char* name;
  K::TriInput in;
  K::Allowances allow;
};

// The first case has no allowances. The second sets all three, which the lap test needs to get any
// lap polygons.
const std::vector<TriCase> CASES{{"net", {25, 100, 60, 3}, {0, 0, 0}},
                                 {"allowances and laps", {40, 300, 120, 0}, {2, 1.5, 2.5}}};

// True length of generator i: lines run 13 ... 1 ... 13 round the development.
double generatorLength(const K::TriModel& m, const K::Allowances& a, size_t i) {
  // Index 12 maps to lines[0], and the two ends, 0 and 24, both map to lines[12]. Indices 9 and
  // 15, for example, both read lines[3].
  const size_t k = i <= 12 ? 12 - i : i - 12;
  return m.lines[k] + a.ab + a.as;
}

TEST(TriRoll, GeneratorsKeepTheirTrueLengthFlatAndFormed) {
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    const K::TriModel m = K::calcTri(c.in);
    const K::TriFlat flat = K::triFlatGeometry(m, c.allow);
    // Only the two end states are checked: tau 0 for the flat development and tau 1 for the fully
    // formed shell.
    for (double tau : {0.0, 1.0}) {
      const Mesh mesh = triMesh(m, c.allow, flat, tau);
      ASSERT_EQ(mesh.rows.size(), 2u);
      ASSERT_EQ(mesh.rows[0].size(), 25u);
      // Points at the same index in row 0 and row 1 are the two ends of one generator, so their
      // distance is that generator's length.
      for (size_t i = 0; i < 25; ++i)
        EXPECT_NEAR(dist(mesh.rows[0][i], mesh.rows[1][i]), generatorLength(m, c.allow, i), 1e-9) << tau;
      // In the flat state every z must be exactly zero, not merely within a tolerance.
      if (tau == 0) {
        for (const P3& p : allPoints(mesh)) EXPECT_EQ(p[2], 0);
      }
    }
  }
}

// Uses the first case, which has no allowances, so each row holds only the 25 generator ends.
TEST(TriRoll, FormedEndsLieOnTheirCirclesAndTheSeamCloses) {
  const TriCase& c = CASES[0];
  const K::TriModel m = K::calcTri(c.in);
  const Mesh mesh = triMesh(m, c.allow, K::triFlatGeometry(m, c.allow), 1);
  for (const P3& p : mesh.rows[0]) {
    // Row 0 is checked about the z axis at height 0; row 1 about the point x = -m.X at height m.h.
    EXPECT_NEAR(std::hypot(p[0], p[1]), m.R, 1e-9);
    EXPECT_NEAR(p[2], 0, 1e-12);
  }
  for (const P3& p : mesh.rows[1]) {
    EXPECT_NEAR(std::hypot(p[0] + m.X, p[1]), m.r, 1e-9);
    EXPECT_NEAR(p[2], m.h, 1e-12);
  }
  // Once formed, each row's first and last point coincide, which closes the seam.
  EXPECT_NEAR(dist(mesh.rows[0].front(), mesh.rows[0].back()), 0, 1e-9);
  EXPECT_NEAR(dist(mesh.rows[1].front(), mesh.rows[1].back()), 0, 1e-9);
}

// Each seam lap continues the plane of its end triangle and starts on the seam.
TEST(TriRoll, LapStripsFollowTheirEndTriangles) {
  const TriCase& c = CASES[1];
  const K::TriModel m = K::calcTri(c.in);
  const K::TriFlat flat = K::triFlatGeometry(m, c.allow);
  // With the last allowance zeroed and the other two kept, no lap polygon may be produced.
  EXPECT_TRUE(triMesh(m, {c.allow.ab, c.allow.as, 0}, flat, 1).opt.polys.empty());
  const Mesh mesh = triMesh(m, c.allow, flat, 1);
  ASSERT_EQ(mesh.opt.polys.size(), 2u);
  // Each seam end is paired with its neighbouring generator: index 0 with 1, and 24 with 23.
  const std::pair<size_t, size_t> ends[2] = {{0, 1}, {24, 23}};
  for (int e = 0; e < 2; ++e) {
    const auto [end, next] = ends[e];
    const auto& lap = mesh.opt.polys[static_cast<size_t>(e)];
    EXPECT_DOUBLE_EQ(lap.k, 0.9);
    EXPECT_NEAR(dist(lap.p[0], mesh.rows[1][end]), 0, 1e-9);
    EXPECT_NEAR(dist(lap.p[1], mesh.rows[0][end]), 0, 1e-9);
    // The end triangle's base is its arc in the flat and a chord formed: nearly true.
    EXPECT_NEAR(dist(lap.p[1], lap.p[2]), c.allow.lap, 0.02 * c.allow.lap);
    // The end triangle is formed by both ends of the seam generator and the bottom point of its
    // neighbour; the lap's points must lie in that same plane.
    std::vector<P3> plane{mesh.rows[0][end], mesh.rows[1][end], mesh.rows[0][next]};
    plane.insert(plane.end(), lap.p.begin(), lap.p.end());
    EXPECT_TRUE(inOnePlane(plane));
  }
}

}  // namespace
