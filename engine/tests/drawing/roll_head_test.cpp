#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/head.hpp"

namespace {

using namespace sm::drawing;
namespace K = sm::kernel;

K::GoreModel head(int gores) {
  K::HeadParams p;
  p.C = 600, p.rise = 60, p.gores = gores, p.segs = 12;
  return K::calcHead(p);
}

// Formed, every corner lies on the head's meridian; flat, the gore stands
// upright in the plane x = 0.
TEST(HeadRoll, FormedGoresLieOnTheMeridianAndFlatOnesInOnePlane) {
  const K::GoreModel g = head(16);
  for (const auto& f : goreFaces(g, nullptr, 1, 16))
    for (const P3& p : f.p) {
      bool onMeridian = false;
      for (const auto& n : g.pts)
        onMeridian |= std::abs(std::hypot(p[0], p[1]) - n.x) < 1e-9 && std::abs(p[2] - n.y) < 1e-9;
      EXPECT_TRUE(onMeridian) << p[0] << " " << p[1] << " " << p[2];
    }
  for (const auto& f : goreFaces(g, nullptr, 0, 16))
    for (const P3& p : f.p) EXPECT_EQ(p[0], 0);
}

TEST(HeadRoll, TwoThousandGoresDrawOneHundredTwentyEvenlySpread) {
  const K::GoreModel g = head(2000);
  const auto faces = goreFaces(g, nullptr, 1, 2000);
  const size_t perGore = (g.fromS.size() - 1) * 6;
  ASSERT_EQ(faces.size(), 120 * perGore);
  // The pole-side edge's first corner of each drawn gore: its turn from the first.
  std::vector<double> turns;
  for (size_t k = 0; k < 120; ++k) {
    const P3& p = faces[k * perGore + perGore - 6].p[2];  // last ring, strip 0, at v = -1
    const P3& q = faces[perGore - 6].p[2];
    double a = std::atan2(p[1], p[0]) - std::atan2(q[1], q[0]);
    while (a < -1e-9) a += 2 * M_PI;
    turns.push_back(a);
  }
  const double gore = 2 * M_PI / 2000;
  for (size_t k = 1; k < turns.size(); ++k) {
    const double step = (turns[k] - turns[k - 1]) / gore;
    EXPECT_TRUE(std::abs(step - 16) < 1e-6 || std::abs(step - 17) < 1e-6) << k << ": " << step;
  }
}

}  // namespace
