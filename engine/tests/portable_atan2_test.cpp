// The build-independent arc tangent against the host's std::atan2 (glibc's is
// correctly rounded): the same special values exactly, everything else within
// one unit in the last place.
#include "sheetmetal/portable_atan2.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

using sm::portableAtan2;

// The largest infinity, the smallest subnormal and the largest finite double, used as extreme
// inputs.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double TINY = std::numeric_limits<double>::denorm_min();
constexpr double HUGE_ = std::numeric_limits<double>::max();

// Distance in representable doubles; both finite and of one sign.
int64_t ulpsApart(double a, double b) {
  int64_t ia, ib;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  // Negative patterns map to INT64_MIN - bits, so -0.0 lands on 0 like +0.0, and -TINY lands on
  // -1. Along each sign, adjacent doubles then differ by exactly 1.
  if (ia < 0) ia = INT64_MIN - ia;
  if (ib < 0) ib = INT64_MIN - ib;
  return ia > ib ? ia - ib : ib - ia;
}

// Compares raw bits, so +0.0 and -0.0 count as different and a sign error on a zero result fails
// the test.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PortableAtan2, SpecialValuesExactlyAsTheLibrary) {
  const double values[] = {0.0, -0.0, 1.0, -1.0, TINY, -TINY, HUGE_, -HUGE_, INF, -INF, 0.5, -2.4375};
  // Only pairs with a zero or an infinity are compared bit for bit. For example, atan2(-0.0, -1)
  // must be exactly -π and atan2(0.0, -0.0) exactly π.
  for (double y : values)
    for (double x : values)
      if (y == 0 || x == 0 || std::isinf(x) || std::isinf(y))
        EXPECT_TRUE(sameBits(portableAtan2(y, x), std::atan2(y, x)))
            << "atan2(" << y << ", " << x << ") = " << portableAtan2(y, x) << ", library "
            << std::atan2(y, x);
  // A NaN in either argument must give NaN; its payload bits are not compared.
  EXPECT_TRUE(std::isnan(portableAtan2(NAN, 1.0)));
  EXPECT_TRUE(std::isnan(portableAtan2(1.0, NAN)));
}

TEST(PortableAtan2, WithinOneUlpInEveryQuadrantAndRange) {
  struct Case {
    double y, x;
  };
  const Case cases[] = {
      {1, 1},         {1, -1},         {-1, -1},      {-1, 1},        // the diagonals
      {1e-300, 1},    {1e-300, -1},    {-1e-300, -1}, {1, 1e-300},    // near the axes
      {1e300, 1e-10}, {1e-20, 1e300},  {3, 4},        {-4, 3},        // huge and tiny ratios
      {0.43, 1},      {0.44, 1},       {0.68, 1},     {0.69, 1},      // the reduction's interval edges
      {1.18, 1},      {1.19, 1},       {2.43, 1},     {2.44, 1},      //
      {0x1p-27, 1},   {0x1p-28, 1},    {0x1p66, 1},   {0x1p64, -1},   //
      {-0.3, 1},      {5.5, 2},        {-7, -0.001},  {TINY, -TINY},  //
      {108.8, 200.5}, {-42.125, -9.75}};
  // Each case must land within one ulp of the library result.
  for (const Case& c : cases) {
    const double ours = portableAtan2(c.y, c.x), theirs = std::atan2(c.y, c.x);
    EXPECT_LE(ulpsApart(ours, theirs), 1) << "atan2(" << c.y << ", " << c.x << ")";
  }
}

TEST(PortableAtan2, WithinOneUlpOverRandomPointsAroundTheCircle) {
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> turn(-M_PI, M_PI), scale(-30, 30);
  for (int i = 0; i < 200000; ++i) {
    // The radius spans 10^-30 to 10^30 and the angle covers the whole circle. Points therefore
    // reach every quadrant at widely different magnitudes, and the fixed seed keeps them the same
    // from run to run.
    const double r = std::pow(10.0, scale(random)), a = turn(random);
    const double y = r * std::sin(a), x = r * std::cos(a);
    ASSERT_LE(ulpsApart(portableAtan2(y, x), std::atan2(y, x)), 1) << "atan2(" << y << ", " << x << ")";
  }
}

}  // namespace
