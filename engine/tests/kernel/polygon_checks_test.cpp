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
  const SimpleCase cases[] = {
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
      {"V notch in an edge", {{0, 0}, {0.4, 0}, {0.5, 0.3}, {0.6, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
      {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
      {"vertex touches an edge", {{0, 0}, {2, 0}, {2, 2}, {1, 0}, {0, 2}}, false},
      {"repeated point", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"spike folding back", {{0, 0}, {2, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"two points", {{0, 0}, {1, 0}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSimplePolygon(c.P), c.simple) << c.name;
}

TEST(PolygonChecks, MeasuresDistanceFromCircle) {
  EXPECT_NEAR(maxDistanceFromCircle({{3, 4}, {-5, 0}, {0, 5.5}}, {0, 0}, 5), 0.5, 1e-15);
  EXPECT_EQ(maxDistanceFromCircle({}, {0, 0}, 1), 0);
}

}  // namespace
}  // namespace sm::kernel::testing
