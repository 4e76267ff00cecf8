/*
 * Checks the rolled meshes of valve boxes and lug boxes. Each flat part must lie exactly on the
 * floor z = 0. Each formed part must sit on its section. Every check maps mesh points through
 * section(), because these meshes run along y and draw the section in the x–z plane. Faces are
 * grouped by their k value, used as an exact tag. Flange rings must close, and the lug box rows
 * must run round the pipe from foot to foot.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "roll_checks.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/box.hpp"
#include "sheetmetal/kernel/lugbox.hpp"

namespace {

using namespace sm::drawing;
using namespace rollcheck;
namespace K = sm::kernel;

// Absolute tolerance for all section and distance checks in this file.
constexpr double EPS = 1e-9;

ValveBoxOpt valveBox() {
  const K::ValveSqModel m = K::calcValveSq({100, 5, 20, 5, 0.7});
  ValveBoxOpt o;
  // top is optional in the model and is dereferenced here, so this case needs a model that sets
  // it.
  o.R = m.capR, o.L = 50, o.top = m.top, o.yc = m.yc, o.a = 0.7, o.X = 2 * m.band + 5, o.lap = 2.5,
  o.sk = 2.5;
  return o;
}

// An innerR of 0 gives a flange with no inner circle, which is tested next to innerR 12.
ValveBoxOpt flangeBox(double innerR) {
  ValveBoxOpt o;
  o.R = 20, o.innerR = innerR, o.L = 50, o.a = 0.7, o.partDivisionCount = 4, o.X = 40, o.lap = 2, o.sk = 2.5;
  return o;
}

// Section point (x, y) of a point drawn at distance d along the pipe.
struct OnSection {
  double x, y, d;
};
// Mesh y is the distance along the pipe and mesh z is the section height, so the two are swapped
// into (x, y, d).
OnSection section(const P3& p) { return {p[0], p[2], p[1]}; }

// On the valve box section: the roof, a wall, or the lower circle.
bool onValveSection(const ValveBoxOpt& o, double x, double y) {
  // Roof: the flat top at height top, no wider than ±R. Wall: vertical at |x| = R, from yc up to
  // top. Circle: the lower half of radius R about (0, yc). For example, with R = 20 and yc = 0,
  // the point (0, −20) passes only the circle test.
  const bool roof = std::abs(y - *o.top) < EPS && std::abs(x) <= o.R + EPS;
  const bool wall = std::abs(std::abs(x) - o.R) < EPS && y >= o.yc - EPS && y <= *o.top + EPS;
  const bool circle = std::abs(std::hypot(x, y - o.yc) - o.R) < EPS && y <= o.yc + EPS;
  return roof || wall || circle;
}

TEST(ValveBoxRoll, FlatPartsLieOnTheFloor) {
  // EXPECT_EQ demands z exactly 0, not merely within EPS.
  for (const ValveBoxOpt& o : {valveBox(), flangeBox(12), flangeBox(0)})
    for (const P3& p : allPoints(valveBoxMesh(o, 0))) EXPECT_EQ(p[2], 0);
}

// Formed: the bands wrap the section, the plates close the ends and the folds
// stand out from them by the fold allowance.
TEST(ValveBoxRoll, ValveBoxPartsSitOnTheirSection) {
  const ValveBoxOpt o = valveBox();
  const Mesh m = valveBoxMesh(o, 1);
  size_t bands = 0, plates = 0, folds = 0;
  for (const auto& f : m.opt.polys)
    for (const P3& p : f.p) {
      const auto [x, y, d] = section(p);
      // k is compared with exact equality, so these values act as face tags, and any change to
      // them in the drawing code moves faces into the fold branch.
      if (f.k == 1 || f.k == 0.74) {
        ++bands;
        EXPECT_TRUE(onValveSection(o, x, y)) << x << " " << y;
        // Bands may run sk beyond each end plate at L/2.
        EXPECT_LE(std::abs(d), o.L / 2 + o.sk + EPS);
      } else if (f.k == 0.92 || f.k == 0.66) {
        ++plates;
        EXPECT_NEAR(std::abs(d), o.L / 2, EPS);
        EXPECT_LE(y, *o.top + EPS);
        EXPECT_GE(y, o.yc - o.R - EPS);
      } else {
        ++folds;
        EXPECT_DOUBLE_EQ(f.k, 0.7);
        EXPECT_TRUE(onValveSection(o, x, y)) << x << " " << y;
        // A fold point lies either on the plate plane or one fold allowance a further out.
        EXPECT_TRUE(std::abs(std::abs(d) - o.L / 2) < EPS || std::abs(std::abs(d) - o.L / 2 - o.a) < EPS);
      }
    }
  // These counts keep a branch from passing only because it never ran.
  EXPECT_GT(bands, 0u);
  EXPECT_GT(plates, 0u);
  EXPECT_GT(folds, 0u);
}

TEST(ValveBoxRoll, FlangeSectorsCloseTheRing) {
  for (double innerR : {12.0, 0.0}) {
    SCOPED_TRACE(innerR);
    const ValveBoxOpt o = flangeBox(innerR);
    const Mesh m = valveBoxMesh(o, 1);
    double turned = 0;
    for (const auto& f : m.opt.polys)
      for (const P3& p : f.p) {
        const auto [x, y, d] = section(p);
        const double r = std::hypot(x, y);
        if (f.k == 0.92) {
          EXPECT_NEAR(std::abs(d), o.L / 2, EPS);
          EXPECT_TRUE(std::abs(r - o.R) < EPS || std::abs(r - o.innerR) < EPS) << r;
        } else {
          EXPECT_NEAR(r, o.R, EPS);
          // atan2(x, y) measures from +y toward +x and is moved into [0, 2π), so turned is the
          // furthest angle any band point reaches.
          turned = std::max(turned, std::atan2(x, y) < 0 ? std::atan2(x, y) + 2 * M_PI : std::atan2(x, y));
        }
      }
    EXPECT_GT(turned, 2 * M_PI - 0.2);  // the last sector reaches round to the first
  }
}

TEST(LugBoxRoll, SectionRunsFromFootToFootUnderThePipe) {
  const K::EarBoxModel box = K::calcEarBox({200, 20, 25, 30, 5, 0.7, 2.5, 0.3, 2});
  const Mesh m = earMesh(box);
  ASSERT_EQ(m.rows.size(), 4u);
  for (const auto& row : m.rows) {
    ASSERT_EQ(row.size(), 32u);
    // Only points 0–28 lie on the circle of radius r; 29–31 close the loop, and 31 coincides with
    // 0.
    for (size_t j = 0; j < 29; ++j) {
      const auto [x, y, d] = section(row[j]);
      EXPECT_NEAR(std::hypot(x, y), box.r, EPS);
      if (j > 0 && j < 28) EXPECT_LT(y, box.W1[1]);  // round under the pipe
    }
    // Point 28 is the foot at (−W1[0], W1[1]) in section terms, placed at that point's own
    // distance along the pipe.
    EXPECT_NEAR(dist(row[28], onSection(-box.W1[0], box.W1[1], row[28][1])), 0, EPS);
    EXPECT_NEAR(dist(row[31], row[0]), 0, EPS);
  }
  EXPECT_TRUE(m.opt.skip(0, 29));
  EXPECT_FALSE(m.opt.skip(1, 29));
  EXPECT_FALSE(m.opt.skip(2, 3));
  // The two end caps stand at ±belt.box/2 along the pipe.
  ASSERT_EQ(m.opt.faces.size(), 2u);
  for (const auto& cap : m.opt.faces)
    for (const P3& p : cap) EXPECT_NEAR(std::abs(p[1]), box.belt.box / 2, EPS);
}

}  // namespace
