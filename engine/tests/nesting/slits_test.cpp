// Slits between no-fit polygons that meet edge to edge, worked out by hand
// for rectangles: where edges of two polygons lie on one line, running
// opposite ways, the stretch they share is a slit; its ends come from
// whichever edge ends first, filed earlier or just now.
#include "sheetmetal/nesting/slits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using sm::geometry::GridBox;
using sm::geometry::GridPaths;
using sm::geometry::GridPoint;
using sm::nesting::Slit;
using sm::nesting::SlitIndex;

// Counter-clockwise, as outer boundaries of no-fit polygons wind.
GridPaths rect(long long x, long long y, long long w, long long h) {
  return {{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
}

// Clockwise: a hole's winding, or an outline turned inside out.
GridPaths reversed(GridPaths p) {
  for (auto& path : p) std::reverse(path.begin(), path.end());
  return p;
}

bool sameSlit(const Slit& s, GridPoint a, GridPoint b) {
  return (s.a == a && s.b == b) || (s.a == b && s.b == a);
}

const GridBox EVERYWHERE{-100000, -100000, 100000, 100000};

TEST(SlitIndex, FindsTheStretchTwoPolygonsShareAlongOneLine) {
  struct Case {
    const char* name;
    std::vector<std::vector<GridPaths>> adds;  // polygons per call of add
    std::vector<std::pair<GridPoint, GridPoint>> slits;
  };
  const std::vector<Case> cases{
      {"side by side, the whole edge", {{rect(0, 0, 10, 10), rect(10, 0, 10, 10)}}, {{{10, 0}, {10, 10}}}},
      // The shared stretch ends where the older edge ends, read back from its polygon.
      {"shifted up, the older edge ends first",
       {{rect(0, 0, 10, 10)}, {rect(10, 5, 10, 10)}},
       {{{10, 5}, {10, 10}}}},
      {"shifted down, the newer edge ends first",
       {{rect(0, 0, 10, 10)}, {rect(10, -5, 10, 10)}},
       {{{10, 0}, {10, 5}}}},
      {"the newer one shorter, inside the older edge",
       {{rect(0, 0, 10, 20)}, {rect(10, 5, 10, 4)}},
       {{{10, 5}, {10, 9}}}},
      {"one above the other", {{rect(0, 0, 10, 10)}, {rect(3, 10, 4, 6)}}, {{{3, 10}, {7, 10}}}},
      {"on a slanted line",
       {{GridPaths{{{0, 0}, {6, 3}, {0, 3}}}}, {GridPaths{{{0, 0}, {6, 0}, {6, 3}}}}},
       {{{0, 0}, {6, 3}}}},
      {"meeting at a corner only", {{rect(0, 0, 10, 10), rect(10, 10, 10, 10)}}, {}},
      {"apart by one unit", {{rect(0, 0, 10, 10), rect(11, 0, 10, 10)}}, {}},
      // Both edges run the same way: the filled sides do not face each other.
      {"a hole's edge on an outline's", {{rect(0, 0, 10, 10)}, {reversed(rect(10, 0, 10, 10))}}, {}},
      {"edges of one polygon on one line",
       {{GridPaths{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}, {0, 4}}}}},
       {}},
      {"three in a row, two slits",
       {{rect(0, 0, 10, 10)}, {rect(20, 0, 10, 10)}, {rect(10, 0, 10, 10)}},
       {{{10, 0}, {10, 10}}, {{20, 0}, {20, 10}}}},
  };
  for (const Case& c : cases) {
    SlitIndex index;
    for (const auto& add : c.adds) index.add(add, EVERYWHERE);
    ASSERT_EQ(index.slits().size(), c.slits.size()) << c.name;
    for (const auto& [a, b] : c.slits) {
      const bool found = std::any_of(index.slits().begin(), index.slits().end(),
                                     [&, a = a, b = b](const Slit& s) { return sameSlit(s, a, b); });
      EXPECT_TRUE(found) << c.name << ": (" << a.X << "," << a.Y << ")-(" << b.X << "," << b.Y << ")";
    }
    // Every slit's ends are among the points a search may start from.
    for (const Slit& s : index.slits())
      for (const GridPoint& p : {s.a, s.b})
        EXPECT_TRUE(std::find(index.points().begin(), index.points().end(), p) != index.points().end())
            << c.name;
  }
}

// Many lines whose keys spread over the whole hash table, filed in several
// calls so that the table grows between them: a slit still pairs only
// edges of one line.
TEST(SlitIndex, PairsOnlyEdgesOfOneLineAmongMany) {
  SlitIndex index;
  for (long long k = 0; k < 300; ++k) index.add({rect(0, 20 * k, 10, 10)}, EVERYWHERE);
  EXPECT_TRUE(index.slits().empty());
  for (long long k = 0; k < 300; ++k) index.add({rect(10, 20 * k + 2, 10, 5)}, EVERYWHERE);
  ASSERT_EQ(index.slits().size(), 300U);
  for (long long k = 0; k < 300; ++k)
    EXPECT_TRUE(sameSlit(index.slits()[k], {10, 20 * k + 2}, {10, 20 * k + 7})) << k;
}

TEST(SlitIndex, TellsPointsStrictlyInsideAPolygon) {
  SlitIndex index;
  index.add({rect(0, 0, 10, 10), rect(10, 0, 10, 10)}, EVERYWHERE);
  struct Case {
    GridPoint p;
    bool inside;
  };
  for (const Case& c : std::vector<Case>{
           {{5, 5}, true}, {{15, 5}, true}, {{10, 5}, false}, {{0, 0}, false}, {{25, 5}, false}})
    EXPECT_EQ(index.insideAny(c.p), c.inside) << c.p.X << "," << c.p.Y;
}

}  // namespace
