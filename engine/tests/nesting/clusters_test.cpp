// Parts of two kinds closed into a cluster: the tightest touching place by
// their hull, checked by clipping, and which partner a part takes.
#include "sheetmetal/nesting/clusters.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "grid_paths.hpp"
#include "sheetmetal/nesting/no_fit.hpp"

namespace {

using namespace sm::nesting;
using sm::geometry::GridPath;
using sm::geometry::GridPaths;
using sm::nesting::test::clippedArea;

// The partner's outline with its box corner at the origin, as the no-fit
// polygon's reference point is.
GridPath cornered(GridPath p) {
  const auto box = sm::geometry::gridBox(GridPaths{p});
  for (auto& q : p) q = {q.X - box.minX, q.Y - box.minY};
  return p;
}

TEST(Clusters, TheTightestHullClosesTwoKindsWithoutOverlap) {
  struct Case {
    const char* name;
    GridPath fixed, partner;
    double hullArea;  // of the tightest cluster
  };
  const GridPath lShape{{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}};
  for (const Case& c : std::vector<Case>{
           {"a block in a C-shape's bay",
            {{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 80}, {100, 80}, {100, 100}, {0, 100}},
            {{0, 0}, {70, 0}, {70, 50}, {0, 50}},
            100 * 100},
           // The L's hull already holds the square: the cluster costs nothing.
           {"a small square in an L-shape's notch",
            lShape,
            {{0, 0}, {20, 0}, {20, 20}, {0, 20}},
            100 * 100 - 50 * 50 / 2},
           // In the notch's corner the square's far corner alone stands out.
           {"a larger square in the notch's corner",
            lShape,
            {{0, 0}, {40, 0}, {40, 40}, {0, 40}},
            9500},
       }) {
    const GridPath partner = cornered(c.partner);
    const std::vector<PartnerCorner> corners =
        hullCorners(noFitPolygon({c.fixed}, {partner}), sm::geometry::convexHull({c.fixed}),
                    sm::geometry::convexHull({partner}));
    ASSERT_FALSE(corners.empty()) << c.name;
    EXPECT_DOUBLE_EQ(corners.front().pairArea, c.hullArea) << c.name;
    GridPath placed = partner;
    for (auto& q : placed) q = {q.X + corners.front().at.X, q.Y + corners.front().at.Y};
    EXPECT_EQ(clippedArea(c.fixed, placed, ClipperLib::ctIntersection), 0) << c.name;
    for (size_t i = 1; i < corners.size(); ++i) {
      EXPECT_LE(corners[i - 1].pairArea, corners[i].pairArea) << c.name;
      EXPECT_FALSE(corners[i - 1].at == corners[i].at) << c.name;
    }
    // Each corner's area is the hull of both parts' own points, found afresh.
    for (const PartnerCorner& corner : corners) {
      GridPath moved = partner;
      for (auto& q : moved) q = {q.X + corner.at.X, q.Y + corner.at.Y};
      EXPECT_EQ(corner.pairArea, std::fabs(sm::geometry::gridArea(sm::geometry::convexHull({c.fixed, moved}))))
          << c.name;
    }
  }
}

TEST(Clusters, APartTakesItsDensestPartnerStillToPlace) {
  // Kinds 0..2; items 0, 1 of kind 0, item 2 of kind 1, items 3, 4 of kind 2.
  const std::vector<std::vector<size_t>> byKind{{0, 1}, {2}, {3, 4}};
  const std::vector<ClusterOption> ofKind0{{7, 1, 0.7}, {8, 2, 0.8}, {9, 0, 0.9}};
  struct Case {
    const char* name;
    std::vector<bool> done;
    size_t self;
    std::optional<size_t> partner, cluster;
  };
  for (const Case& c : std::vector<Case>{
           {"the densest", {false, false, false, false, false}, 0, 2, 7},
           {"the next where the densest's kind is all placed", {false, false, true, false, false}, 0, 3, 8},
           {"the first of its kind not yet placed", {false, false, true, true, false}, 0, 4, 8},
           {"never the part itself", {false, false, true, true, true}, 0, 1, 9},
           {"none left", {false, true, true, true, true}, 0, std::nullopt, std::nullopt},
       }) {
    const std::optional<ClusterPick> pick = pickCluster(ofKind0, byKind, c.done, c.self);
    ASSERT_EQ(pick.has_value(), c.partner.has_value()) << c.name;
    if (!pick) continue;
    EXPECT_EQ(pick->partner, *c.partner) << c.name;
    EXPECT_EQ(pick->option.cluster, *c.cluster) << c.name;
  }
}

}  // namespace
