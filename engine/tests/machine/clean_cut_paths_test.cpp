#include <gtest/gtest.h>

#include "machine_fixtures.hpp"
#include "sheetmetal/machine/machine_paths.hpp"

namespace {

using namespace sm::machine;
using namespace machine_fixtures;

// An ordered path of part "p1", as the cutting-path pipeline gives it.
CutPath ordered(std::vector<PathSegment> segs, std::string layer = "CUT") {
  CutPath p = path(std::move(segs), std::move(layer));
  p.partId = "p1";
  p.closed = true;
  p.area = 100;
  return p;
}

// A common edge cut once leaves a zero-length remnant in the other part's
// contour: it is dropped and the contour split there, never joined across.
TEST(CleanCutPaths, DropsRemnantsAndSplitsAtGaps) {
  const CutPath p = ordered({line({0, 0}, {10, 0}), line({10, 0}, {10, 0.001}), line({10, 5}, {10, 10}),
                             line({10, 10}, {0, 10}), line({0, 10}, {0, 0})});
  const auto out = cleanCutPaths({p, ordered({line({0, 0}, {1, 1})}, "BEND")});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].segments.size(), 1u);
  EXPECT_EQ(out[1].segments.size(), 3u);
  EXPECT_FALSE(*out[0].closed);
  EXPECT_FALSE(*out[1].closed);
  EXPECT_EQ(out[0].partId, "p1");
  EXPECT_EQ(out[2].layer, "BEND");
  EXPECT_TRUE(*out[2].closed);  // other layers pass unchanged
}

TEST(CleanCutPaths, KeepsAClosedContourClosedAndDropsAllShortPaths) {
  const CutPath square = ordered({line({0, 0}, {10, 0}), line({10, 0}, {10, 10}), line({10, 10}, {0, 10}),
                                  line({0, 10}, {0, 0.0000005}), line({0, 0.0000005}, {0, 0})});
  const auto out = cleanCutPaths({square, ordered({line({3, 3}, {3, 3.001})})});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].segments.size(), 4u);
  EXPECT_TRUE(*out[0].closed);
}

TEST(PathBounds, TakesArcExtremesOfCutPathsOnly) {
  const CutPath half = ordered({{{10, 0}, {-10, 0}, Point{0, 0}, false}, line({-10, 0}, {10, 0})});
  const auto b = pathBounds({half, ordered({line({-100, -100}, {100, 100})}, "BEND")});
  EXPECT_DOUBLE_EQ(b.minX, -10);
  EXPECT_DOUBLE_EQ(b.maxX, 10);
  EXPECT_DOUBLE_EQ(b.minY, 0);
  EXPECT_NEAR(b.maxY, 10, 1e-12);
  const auto none = pathBounds({});
  EXPECT_EQ(none.width, 0);
  EXPECT_EQ(none.maxX, 0);
}

}  // namespace
