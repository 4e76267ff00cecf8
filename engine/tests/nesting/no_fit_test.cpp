// The placer's geometry helpers checked against plain polygon clipping.
#include "sheetmetal/nesting/no_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "grid_paths.hpp"
#include "sheetmetal/nesting/clear_of.hpp"
#include "sheetmetal/nesting/convex_pieces.hpp"
#include "sheetmetal/nesting/outlines.hpp"

namespace {

using namespace sm::nesting;
using sm::geometry::GridPath;
using sm::geometry::GridPaths;

using sm::nesting::test::MM;
using sm::nesting::test::mm;

double areaOf(const GridPaths& polys) {
  double sum = 0;
  for (const auto& p : polys) sum += sm::geometry::gridArea(p);
  return sum;
}

double overlap(const GridPaths& a, const GridPaths& b) {
  return std::fabs(areaOf(sm::geometry::intersection(a, b, sm::geometry::Fill::EvenOdd)));
}

const GridPath L_SHAPE = mm({{0, 0}, {30, 0}, {30, 10}, {10, 10}, {10, 30}, {0, 30}});
const GridPath COMB = mm({{0, 0},
                          {50, 0},
                          {50, 30},
                          {40, 30},
                          {40, 10},
                          {30, 10},
                          {30, 30},
                          {20, 30},
                          {20, 10},
                          {10, 10},
                          {10, 30},
                          {0, 30}});
const GridPath STAR = [] {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 8 : 20, a = i * M_PI / 5;
    pts.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
  }
  return mm(pts);
}();
const GridPath COLLINEAR_CW = mm({{0, 0}, {0, 20}, {10, 20}, {10, 10}, {20, 10}, {30, 10}, {30, 0}, {15, 0}});

TEST(ConvexPieces, PiecesAreConvexAndTileThePolygon) {
  for (const GridPath& poly : {L_SHAPE, COMB, STAR, COLLINEAR_CW}) {
    const auto pieces = convexPieces(poly);
    ASSERT_TRUE(pieces.has_value());
    for (const auto& piece : *pieces)
      for (size_t i = 0, n = piece.size(); i < n; ++i)
        EXPECT_GE(sm::geometry::turn(piece[i], piece[(i + 1) % n], piece[(i + 2) % n]), 0);
    // Same area and nothing left over either way: the pieces neither overlap nor miss.
    const double whole = std::fabs(sm::geometry::gridArea(poly));
    EXPECT_EQ(areaOf(*pieces), whole);
    const GridPaths united = sm::geometry::unite(*pieces, sm::geometry::Fill::NonZero);
    EXPECT_EQ(std::fabs(areaOf(sm::geometry::difference({poly}, united, sm::geometry::Fill::NonZero))), 0);
  }
}

// A translation strictly inside the no-fit polygon makes the shapes overlap;
// strictly outside, they keep apart. Whole-millimetre shapes give boundaries
// on whole millimetres, so half-millimetre samples never sit on one.
TEST(NoFitPolygon, InsideExactlyWhereTheShapesOverlap) {
  const std::vector<std::pair<GridPath, GridPath>> pairs{{COMB, L_SHAPE}, {L_SHAPE, STAR}, {STAR, COMB}};
  for (const auto& [fixed, moving] : pairs) {
    const GridPaths nfp = noFitPolygon({fixed}, {moving});
    for (double x = -60.5; x < 60; x += 3)
      for (double y = -40.5; y < 40; y += 3) {
        const sm::geometry::GridPoint t{std::llround(x * MM), std::llround(y * MM)};
        int inside = 0;
        for (const auto& p : nfp) inside ^= ClipperLib::PointInPolygon(t, p) != 0;
        EXPECT_EQ(inside == 1, overlap({fixed}, shiftPolys({moving}, t.X, t.Y)) > 0) << x << ", " << y;
      }
  }
}

// A shared no-fit polygon, turned and shifted, must equal the one computed for
// the placed outlines themselves: the answer is where the moving outline's box
// corner may not go.
TEST(NoFitCache, TurnedPairsShareOnePolygonExactly) {
  const GridPaths shapes[] = {{L_SHAPE}, {COMB}, {STAR}};
  for (const auto& fixedShape : shapes)
    for (const auto& movingShape : shapes)
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
          NoFitCache cache;
          const ShapeRef f{cache.shapeId(fixedShape), a}, m{cache.shapeId(movingShape), b};
          const GridPaths fixed = shiftPolys(quarterTurned(fixedShape, a), 123 * MM, -45 * MM);
          const GridPaths moving = quarterTurned(movingShape, b);
          const sm::geometry::GridBox fb = sm::geometry::gridBox(fixed), mb = sm::geometry::gridBox(moving);
          const GridPaths direct = shiftPolys(
              noFitPolygon(shiftPolys(fixed, -fb.minX, -fb.minY), shiftPolys(moving, -mb.minX, -mb.minY)),
              fb.minX, fb.minY);
          const GridPaths cached = cache.get(f, fixed, m);
          EXPECT_EQ(areaOf(sm::geometry::difference(direct, cached, sm::geometry::Fill::NonZero)), 0)
              << a << b;
          EXPECT_EQ(areaOf(sm::geometry::difference(cached, direct, sm::geometry::Fill::NonZero)), 0)
              << a << b;
          EXPECT_GT(areaOf(cached), 0);
        }
}

// Every corner of the free space that clipping finds (band minus region) is a
// candidate, and a candidate left unmarked never lies inside the region.
TEST(FreeCandidates, HoldEveryFreeCornerAndNothingInsideUnmarked) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> offset(0, 120), radius(5, 30);
  for (int round = 0; round < 40; ++round) {
    ForbiddenRegion region;
    std::vector<GridPaths> stars;
    for (int k = 0; k < 6; ++k) {
      std::vector<std::pair<double, double>> pts;
      const double cx = offset(rng), cy = offset(rng), r = radius(rng);
      for (int i = 0; i < 10; ++i) {
        const double rr = i % 2 ? r / 2 : r, a = i * M_PI / 5;
        pts.push_back({std::round(cx + rr * std::cos(a)), std::round(cy + rr * std::sin(a))});
      }
      stars.push_back({mm(pts)});
    }
    region.add(stars, {-1000000000000, -1000000000000, 1000000000000, 1000000000000});
    const sm::geometry::GridBox band{10 * MM, 10 * MM, 110 * MM, 100 * MM};
    const std::vector<Candidate> found = freeCandidates(band, region);
    const GridPath bandPath{
        {band.minX, band.minY}, {band.maxX, band.minY}, {band.maxX, band.maxY}, {band.minX, band.maxY}};
    for (const auto& poly : sm::geometry::difference({bandPath}, region.blocked, sm::geometry::Fill::NonZero))
      for (const auto& p : poly)
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Candidate& c) { return c.at == p; }))
            << round << ": " << p.X << ", " << p.Y;
    for (const Candidate& c : found) {
      EXPECT_TRUE(c.at.X >= band.minX && c.at.X <= band.maxX && c.at.Y >= band.minY && c.at.Y <= band.maxY);
      if (!c.checkRegion && !c.onSlit) EXPECT_TRUE(region.allows(c.at)) << round;
    }
    for (size_t i = 1; i < found.size(); ++i)
      EXPECT_TRUE(found[i - 1].at.Y < found[i].at.Y ||
                  (found[i - 1].at.Y == found[i].at.Y && found[i - 1].at.X < found[i].at.X));
  }
}

// Where two no-fit polygons meet edge to edge, the union closes the slit
// between them, yet a part fits there exactly. The lowest free point of the
// slit is a candidate that the check lets through; where another polygon
// buries the slit, none is.
TEST(FreeCandidates, SlitsBetweenNoFitPolygonsEdgeOnEdge) {
  struct Case {
    const char* name;
    std::vector<GridPaths> pieces;
    std::optional<std::pair<double, double>> lowest;  // lowest free point on a slit, mm
  };
  const GridPaths floorTo8{mm({{-5, -5}, {40, -5}, {40, 8}, {-5, 8}})};
  const std::vector<Case> cases{
      {"upright, its foot on a third polygon",
       {{mm({{0, 0}, {10, 0}, {10, 30}, {0, 30}})}, {mm({{10, 5}, {20, 5}, {20, 30}, {10, 30}})}, floorTo8},
       std::pair{10.0, 8.0}},
      {"sloped, its foot on a third polygon",
       {{mm({{0, 0}, {10, 0}, {20, 20}, {10, 20}})}, {mm({{10, 0}, {30, 0}, {30, 20}, {20, 20}})}, floorTo8},
       std::pair{14.0, 8.0}},
      {"lying flat, one polygon on the other, its left end covered by a third",
       {{mm({{0, 10}, {30, 10}, {30, 20}, {0, 20}})},
        {mm({{5, 20}, {25, 20}, {25, 28}, {5, 28}})},
        {mm({{-5, 5}, {12, 5}, {12, 35}, {-5, 35}})}},
       std::pair{12.0, 20.0}},
      {"buried in a fourth polygon",
       {{mm({{0, 0}, {10, 0}, {10, 30}, {0, 30}})},
        {mm({{10, 5}, {20, 5}, {20, 30}, {10, 30}})},
        floorTo8,
        {mm({{8, 0}, {12, 0}, {12, 35}, {8, 35}})}},
       std::nullopt},
      {"edges the same way round: no slit",
       {{mm({{0, 0}, {10, 0}, {10, 30}, {0, 30}})}, {mm({{-5, 0}, {10, 0}, {10, 30}, {-5, 30}})}},
       std::nullopt},
  };
  // Also far off, where the lines' offsets no longer fit 64-bit products.
  for (const long long off : {0LL, 1LL << 33})
    for (const auto& c : cases) {
      const sm::geometry::GridBox band{-10 * MM + off, off, 50 * MM + off, 50 * MM + off};
      std::vector<GridPaths> pieces;
      for (const GridPaths& piece : c.pieces) pieces.push_back(shiftPolys(piece, off, off));
      ForbiddenRegion region;
      region.add(pieces, {-1000 * MM + off, -1000 * MM + off, 1000 * MM + off, 1000 * MM + off});
      std::optional<sm::geometry::GridPoint> found;
      for (const Candidate& cand : freeCandidates(band, region))
        if (cand.onSlit && mayBeFree(cand, region)) {
          found = cand.at;
          break;
        }
      ASSERT_EQ(found.has_value(), c.lowest.has_value()) << c.name << " " << off;
      if (!found) continue;
      EXPECT_EQ(found->X, std::llround(c.lowest->first * MM) + off) << c.name << " " << off;
      EXPECT_EQ(found->Y, std::llround(c.lowest->second * MM) + off) << c.name << " " << off;
      // The union holds it strictly inside: without the slits it is lost.
      EXPECT_FALSE(region.allows(*found)) << c.name << " " << off;
      // Clear of every polygon: a small square there shares no area with them.
      for (const GridPaths& piece : pieces) {
        const GridPaths dot{{{found->X - 1, found->Y - 1},
                             {found->X + 1, found->Y - 1},
                             {found->X + 1, found->Y + 1},
                             {found->X - 1, found->Y + 1}}};
        EXPECT_LT(overlap(dot, piece), 4) << c.name << " " << off;
      }
    }
}

// Built in steps from many entries (rings among them, whose holes stay
// free), the region is the plain union of them all within the window.
TEST(ForbiddenRegion, UnionOfItsEntriesWithinTheWindow) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> offset(0, 300), radius(5, 40);
  const sm::geometry::GridBox clip{40 * MM, 30 * MM, 260 * MM, 200 * MM};
  const GridPaths window{
      {{clip.minX, clip.minY}, {clip.maxX, clip.minY}, {clip.maxX, clip.maxY}, {clip.minX, clip.maxY}}};
  for (int round = 0; round < 20; ++round) {
    ForbiddenRegion region;
    GridPaths all;
    for (int step : {1, 13, 2, 30}) {
      std::vector<GridPaths> entries;
      for (int k = 0; k < step; ++k) {
        const double cx = offset(rng), cy = offset(rng), r = radius(rng);
        GridPaths entry{mm({{cx - r, cy - r}, {cx + r, cy - r}, {cx + r, cy + r}, {cx - r, cy + r}})};
        if (k % 3 == 0)  // a ring: its hole runs the other way
          entry.push_back(mm({{cx - r / 2, cy - r / 2},
                              {cx - r / 2, cy + r / 2},
                              {cx + r / 2, cy + r / 2},
                              {cx + r / 2, cy - r / 2}}));
        all.insert(all.end(), entry.begin(), entry.end());
        entries.push_back(std::move(entry));
      }
      region.add(std::move(entries), clip);
      const GridPaths expected = sm::geometry::intersection(all, window, sm::geometry::Fill::NonZero);
      EXPECT_EQ(areaOf(sm::geometry::difference(expected, region.blocked, sm::geometry::Fill::NonZero)), 0)
          << round << " " << step;
      EXPECT_EQ(areaOf(sm::geometry::difference(region.blocked, expected, sm::geometry::Fill::NonZero)), 0)
          << round << " " << step;
    }
  }
}

TEST(ClearOf, CasesThatMatter) {
  const GridPaths ring{mm({{0, 0}, {100, 0}, {100, 100}, {0, 100}}),
                       mm({{20, 20}, {20, 80}, {80, 80}, {80, 20}})};
  const GridPath square = mm({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  struct Case {
    const char* name;
    GridPaths a, b;
    Contact contact;
  };
  const std::vector<Case> cases{
      {"interlocking boxes, apart", {L_SHAPE}, shiftPolys({L_SHAPE}, 15 * MM, 15 * MM), Contact::Apart},
      {"square in the ring's hole", {square}, shiftPolys(ring, -40 * MM, -40 * MM), Contact::Apart},
      {"square in the ring's material",
       {square},
       shiftPolys(ring, -5 * MM, -5 * MM + 5 * MM),
       Contact::Unknown},
      {"ring around the square, seen from the ring",
       shiftPolys(ring, -40 * MM, -40 * MM),
       {square},
       Contact::Apart},
      {"sharing an edge", {square}, shiftPolys({square}, 10 * MM, 0), Contact::Unknown},
      {"touching at a corner", {square}, shiftPolys({square}, 10 * MM, 10 * MM), Contact::Unknown},
      {"crossing", {square}, shiftPolys({square}, 5 * MM, 5 * MM), Contact::Crossing},
      {"one inside the other", {square}, {mm({{-5, -5}, {20, -5}, {20, 20}, {-5, 20}})}, Contact::Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contactOf(c.a, sm::geometry::gridBox(c.a), c.b, sm::geometry::gridBox(c.b)), c.contact)
        << c.name;
    if (c.contact == Contact::Apart) EXPECT_EQ(overlap(c.a, c.b), 0) << c.name;
    if (c.contact == Contact::Crossing) EXPECT_GT(overlap(c.a, c.b), 0) << c.name;
  }
}

// Never "clear" where clipping finds a shared area, never "crossing" where it
// finds none, on random star pairs: few edges (every pair compared) and many
// (the sweep).
TEST(ClearOf, NeverClearWhereClippingFindsOverlap) {
  std::mt19937 rng(7);
  auto star = [&] {
    std::uniform_int_distribution<int> radius(5, 40), count(3, 40);
    std::vector<std::pair<double, double>> pts;
    const int n = 2 * count(rng);
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n, r = radius(rng);
      // Hundredths of a millimetre: dense stars stay simple.
      pts.push_back({std::round(r * std::cos(a) * 100) / 100, std::round(r * std::sin(a) * 100) / 100});
    }
    return GridPaths{mm(pts)};
  };
  std::uniform_int_distribution<int> offset(-70, 70);
  int clear = 0, overlapping = 0, crossing = 0;
  for (int i = 0; i < 800; ++i) {
    const GridPaths a = star(), b = shiftPolys(star(), offset(rng) * MM, offset(rng) * MM);
    const Contact contact = contactOf(a, sm::geometry::gridBox(a), b, sm::geometry::gridBox(b));
    const bool saysClear = contact == Contact::Apart;
    EXPECT_EQ(clearOf(a, sm::geometry::gridBox(a), b, sm::geometry::gridBox(b)), saysClear) << i;
    const double shared = overlap(a, b);
    if (saysClear) EXPECT_EQ(shared, 0) << i;
    if (contact == Contact::Crossing) EXPECT_GT(shared, 0) << i;
    crossing += contact == Contact::Crossing;
    clear += saysClear;
    overlapping += shared > 0;
  }
  // Both kinds of pair occurred, so the table above is not vacuous.
  EXPECT_GT(clear, 0);
  EXPECT_GT(overlapping, 0);
  EXPECT_GT(crossing, 0);
}

}  // namespace
