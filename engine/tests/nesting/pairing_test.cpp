// Twins hooked into each other at the tightest touching place, checked by
// clipping: the pair never overlaps, and its box is what it claims.
#include "sheetmetal/nesting/pairing.hpp"

#include <gtest/gtest.h>

#include "grid_paths.hpp"
#include "sheetmetal/nesting/no_fit.hpp"
#include "sheetmetal/nesting/outlines.hpp"

namespace {

using namespace sm::nesting;
using sm::geometry::GridBox;
using sm::geometry::GridPath;
using sm::geometry::GridPaths;
using sm::geometry::GridPoint;
using sm::nesting::test::clippedArea;

// Negating every point turns the path half a turn about the origin. Point order is unchanged, and
// a half turn keeps the winding direction.
GridPath halfTurned(GridPath p) {
  for (auto& q : p) q = {-q.X, -q.Y};
  return p;
}

TEST(Pairing, TwinsHookInWithoutOverlapWhereTheirShapesAllow) {
  struct Case {
    const char* name;
    GridPath part;
    double pairArea;  // of the tightest pair's box
    // The result interlocks() is expected to give for the tightest pair.
    bool interlocks;
  };
  // A 100 by 100 C: arms 20 thick around a notch from x 20 to 100 and y 20 to 80. The twin's arm
  // hooks into it, and the pair fills a 120 by 120 box.
  const GridPath cShape{{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 80}, {100, 80}, {100, 100}, {0, 100}};
  for (const Case& c : std::vector<Case>{
           {"right triangle closes into its square", {{0, 0}, {100, 0}, {0, 100}}, 100 * 100, true},
           {"C-shape hooks an arm into the other", cShape, 120 * 120, true},
           {"square only sits beside its twin", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 100 * 200, false},
       }) {
    const GridPath twin = halfTurned(c.part);
    const GridBox fixedBox = sm::geometry::gridBox(c.part), twinBox = sm::geometry::gridBox(twin);
    // The corners come from the no-fit polygon of the part against its twin. The test relies on
    // them being sorted by pairArea, checked below, so the front corner is the tightest.
    const std::vector<PartnerCorner> corners =
        partnerCorners(noFitPolygon({c.part}, {twin}), fixedBox, twinBox);
    ASSERT_FALSE(corners.empty()) << c.name;
    const PartnerCorner& tightest = corners.front();
    EXPECT_DOUBLE_EQ(tightest.pairArea, c.pairArea) << c.name;
    // The square's 100 * 200 is exactly its two boxes side by side, so nothing is gained and it
    // does not count as interlocking.
    EXPECT_EQ(interlocks(tightest.pairArea, fixedBox, twinBox), c.interlocks) << c.name;
    GridPath placed = twin;
    for (auto& q : placed) q = {q.X + tightest.at.X, q.Y + tightest.at.Y};
    // A zero intersection area lets the twins touch along an edge but not overlap.
    EXPECT_EQ(clippedArea(c.part, placed, ClipperLib::ctIntersection), 0) << c.name;
    // The box of both paths is measured again, so the claimed pairArea must match the real
    // placement.
    const GridBox both = sm::geometry::gridBox(GridPaths{c.part, placed});
    EXPECT_DOUBLE_EQ(static_cast<double>(both.maxX - both.minX) * static_cast<double>(both.maxY - both.minY),
                     c.pairArea)
        << c.name;
    // Corners must be in non-decreasing area, and no two neighbours may share a position.
    for (size_t i = 1; i < corners.size(); ++i) {
      EXPECT_LE(corners[i - 1].pairArea, corners[i].pairArea) << c.name;
      EXPECT_FALSE(corners[i - 1].at == corners[i].at) << c.name;
    }
  }
}

// A pair nested as one outline is parted again: each copy, drawn anywhere,
// must land exactly where the pair's outline put it.
TEST(Pairing, PartsOfAPairLandWhereThePairPutsThem) {
  using sm::sheet::PartTransform;
  // A single L path in grid units, 400000 by 300000.
  const GridPaths lShape{
      {{0, 0}, {400000, 0}, {400000, 100000}, {100000, 100000}, {100000, 300000}, {0, 300000}}};
  struct Case {
    const char* name;
    PartTransform pairAt, inPair;
    double angle;  // the part's own, as the allowed angle
    GridPoint offset;
  };
  // pairAt places the pair on the sheet, inPair places this copy inside the pair, angle is the
  // part's own allowed angle, and offset is where the copy is drawn.
  for (const Case& c : std::vector<Case>{
           {"first copy, pair upright", {0, false, false, 10, 20}, {0, false, false, 0, 0}, 0, {0, 0}},
           {"twin half turned, pair upright",
            {0, false, false, 10, 20},
            {180, false, false, 52, 31},
            180,
            {0, 0}},
           {"twin drawn elsewhere, pair turned",
            {90, false, false, 700, 5},
            {180, false, false, 52, 31},
            270,
            {1234567, -89012}},
           {"mirrored twin, pair half turned",
            {180, false, false, 300, 400},
            {90, true, false, -12.5, 7.25},
            270,
            {-50000, 2500000}},
           {"mirrored both ways, pair a quarter back",
            {270, false, false, 0, 0},
            {270, true, true, 3, 4},
            180,
            {777, 999}},
       }) {
    // The reference applies the two placements in turn to the shape at the origin.
    const GridPaths expected = placePolys(placePolys(lShape, c.inPair), c.pairAt);
    const GridPaths drawn = shiftPolys(lShape, c.offset.X, c.offset.Y);
    // placedInPair must give one transform that cancels the drawn offset and lands the copy where
    // the two-step placement puts it.
    const GridPaths landed = placePolys(drawn, placedInPair(c.pairAt, c.inPair, c.angle, c.offset));
    ASSERT_EQ(landed.size(), expected.size()) << c.name;
    // Only path 0 is compared, since the L has one path.
    for (size_t i = 0; i < expected[0].size(); ++i) {
      // Two roundings to the grid against one.
      EXPECT_LE(std::llabs(landed[0][i].X - expected[0][i].X), 2) << c.name << " point " << i;
      EXPECT_LE(std::llabs(landed[0][i].Y - expected[0][i].Y), 2) << c.name << " point " << i;
    }
  }
}

}  // namespace
