/*
 * Tests the polygon checks themselves on hand-built outlines, simple and self-touching, and on
 * points whose distances from a circle are known.
 */
#include "polygon_checks.hpp"

#include <gtest/gtest.h>

namespace sm::kernel::testing {
namespace {

struct SimpleCase {
  const char* name;
  Polyline P;
  bool simple;
};

TEST(PolygonChecks, TellsSimpleFromSelfTouching) {
  // The thin crossing is 1e-6 thick, about ten times the tolerance of 1e-9 × its 100-long
  // diagonal, yet its crossing edges must still be caught.
  const SimpleCase cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
      {"V notch in an edge", {{0, 0}, {0.4, 0}, {0.5, 0.3}, {0.6, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
      {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
      {"vertex touches an edge", {{0, 0}, {2, 0}, {2, 2}, {1, 0}, {0, 2}}, false},
      {"repeated point", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"spike folding back", {{0, 0}, {2, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"two points", {{0, 0}, {1, 0}}, false},
      // A lap line drawn in several points, collinear up to rounding.
      {"collinear run",
       {{13.165278399303263, -80.38397577909375},
        {6.719279953570914, -35.14850310492833},
        {4.903944983409009, -22.40919884841201},
        {4.0471883025406035, -16.396818648182492},
        {3.547784476488487, -12.892199725770148},
        {20, -12.9},
        {20, -80.4}},
       true},
      {"thin crossing", {{0, 0}, {100, 1e-6}, {100, 0}, {0, 1e-6}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSimplePolygon(c.P), c.simple) << c.name;
}

TEST(PolygonChecks, MeasuresDistanceFromCircle) {
  // (3, 4) and (-5, 0) lie on the radius-5 circle; (0, 5.5) is 0.5 off it, the worst.
  EXPECT_NEAR(maxDistanceFromCircle({{3, 4}, {-5, 0}, {0, 5.5}}, {0, 0}, 5), 0.5, 1e-15);
  // With no points the starting value of 0 is returned.
  EXPECT_EQ(maxDistanceFromCircle({}, {0, 0}, 1), 0);
}

}  // namespace
}  // namespace sm::kernel::testing
