/*
 * Tests the nesting layout checks: whether a part may go to a pose, how far the skipping box
 * reaches, which cut paths overlap, and why a whole layout is refused. Most cases build two 100 mm
 * squares at set offsets and compare the check's verdict, its reason and the blocking part. Cut
 * paths are taken part by part from one-part layouts and fed to the overlap report. Thrown
 * messages are read through messageOf, so an empty string means the call did not throw.
 */
#include "sheetmetal/nesting/layout_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "nest_fixtures.hpp"
#include "sheetmetal/nesting/outlines.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;

// Part-1 spans x 200 to 300 and part-2 starts at 200 + secondX, both at y 200; secondX 400 leaves
// 300 mm between them, 101 leaves 1 mm, and 50 makes them overlap by 50 mm.
NestingLayout twoSquares(double secondX, sm::sheet::Stock stock = {1500, 3000}) {
  NestingLayout l(stock);
  l.addEntities({rect(0, 0, 100, 100)});
  l.addEntities({rect(0, 0, 100, 100)});
  l.move("part-1", 200, 200);
  l.move("part-2", 200 + secondX, 200);
  return l;
}

TEST(CanPlace, SheetEdgeAndNeighbours) {
  struct Case {
    const char* name;
    double gap;
    double dx, dy;
    bool ok;
    const char* reason;
    const char* blocker;
  };
  // With part-1 at x 200 to 300, dx 300 touches its edge, 301.99 leaves 1.99 mm, and 250 overlaps
  // it by 50 mm. On the 1500 mm sheet, dx 1400 puts the square's right edge exactly on the sheet
  // edge.
  const Case cases[] = {
      {"against the right edge, a rounding hair past", 0, 1400.00004, 0, true, "", ""},
      {"0.01 mm past the right edge", 0, 1400.01, 0, false, "超出板界（材料规格 1500×3000 mm）", ""},
      {"sharing an edge at gap 0", 0, 300, 200, true, "", ""},
      {"sharing an edge at gap 2", 2, 300, 200, false, "与 part-1 的间距不足 2 mm", "part-1"},
      {"1.99 mm apart at gap 2", 2, 301.99, 200, false, "与 part-1 的间距不足 2 mm", "part-1"},
      {"2.01 mm apart at gap 2", 2, 302.01, 200, true, "", ""},
      {"overlapping", 2, 250, 200, false, "与 part-1 重叠", "part-1"},
      {"far away", 2, 700, 200, true, "", ""},
  };
  for (const auto& c : cases) {
    NestingLayout l = twoSquares(400);
    const PlacementCheck r = canPlace(l, "part-2", c.dx, c.dy, {c.gap, {}});
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
    EXPECT_EQ(r.blocker, c.blocker) << c.name;
  }
}

TEST(CanPlace, AnOldGapShortfallNeverLocksAPart) {
  // The gap is raised only after the parts sit 1 mm apart, so the layout already falls short of
  // it.
  NestingLayout l = twoSquares(101);  // 1 mm apart
  l.gap = 5;
  // 1.5 mm is still under the 5 mm gap, yet it is allowed; only an overlap refuses the move.
  EXPECT_TRUE(canPlace(l, "part-2", 301.5, 200).ok);  // a little further away
  EXPECT_TRUE(canPlace(l, "part-2", 301, 230).ok);    // sideways
  // At dx 290 part-2 covers x 290 to 390, which overlaps part-1 by 10 mm.
  const PlacementCheck into = canPlace(l, "part-2", 290, 200);
  EXPECT_FALSE(into.ok);
  EXPECT_EQ(into.reason, "与 part-1 重叠");
  // Turned a quarter about its origin it lands on part-1.
  EXPECT_FALSE(canPlace(l, "part-2", 301, 200, {0.0, 90.0}).ok);
}

TEST(CanPlace, TrayPartsNeverBlockAndBadArgumentsFail) {
  NestingLayout l = twoSquares(400);
  // Part-1 moves to the tray, so part-2 at (200, 200) lands where part-1 was but is not blocked.
  // Checking part-1 by id then fails as a missing part.
  l.tray.push_back(l.parts[0]);
  l.parts.erase(l.parts.begin());
  EXPECT_TRUE(canPlace(l, "part-2", 200, 200).ok);
  EXPECT_EQ(messageOf([&] { canPlace(l, "part-1", 0, 0); }), "零件不存在：part-1");
  EXPECT_EQ(messageOf([&] { canPlace(l, "part-2", NAN, 0); }), "位置必须是有限数字");
  EXPECT_EQ(messageOf([&] { canPlace(l, "part-2", 0, 0, {-1.0, {}}); }), "零件间距必须为非负毫米数值");
  EXPECT_EQ(messageOf([&] { canPlace(l, "part-2", 0, 0, {0.0, INFINITY}); }), "角度必须为有限数字");
}

// Each entity goes into a fresh layout under its given id, so entries that share an id come out as
// separate cut paths carrying the same part name.
std::vector<sm::sheet::CutPath> pathsOf(
    const std::vector<std::pair<std::string, sm::sheet::SheetEntity>>& ents) {
  NestingLayout l;
  std::vector<sm::sheet::CutPath> out;
  for (const auto& [id, e] : ents) {
    NestingLayout one;
    one.addEntities({e}, id);
    for (auto& p : layoutCutPaths(one)) out.push_back(p);
  }
  return out;
}

// The box a check skips far parts by holds the placed outline at any pose,
// odd angles, mirrors and rounding included, and reaches no more than a few
// grid steps past it.
TEST(CanPlace, TheSkippingBoxHoldsThePlacedOutline) {
  const PackItem ring = partOutline("ring", {circle(13.37, -7.1, 40.123), circle(13.37, -7.1, 20)});
  const PackItem ell = partOutline(
      "ell",
      {polyline({{0, 0}, {120.00005, 0}, {120.00005, 20}, {20, 20}, {20, 119.99995}, {0, 119.99995}})});
  for (const PackItem* item : {&ring, &ell})
    for (const double angle : {0.0, 37.0, 90.0, 133.3, 270.0})
      for (const bool mirrorX : {false, true}) {
        sm::sheet::PartTransform t;
        t.angle = angle;
        t.mirrorX = mirrorX;
        // Angles over 100 also mirror in Y, so 133.3 and 270 are tried with both mirrors.
        t.mirrorY = angle > 100;
        t.dx = 333.33333;
        t.dy = 77.77777;
        // placed is the grid box of the transformed polygons; around is the box worked out from
        // the item's stored box and the transform alone.
        const auto placed = sm::geometry::gridBox(placePolys(item->polys, t));
        const auto around = placedBoxAround(item->box, t);
        EXPECT_LE(around.minX, placed.minX) << item->part << angle;
        EXPECT_LE(around.minY, placed.minY) << item->part << angle;
        EXPECT_GE(around.maxX, placed.maxX) << item->part << angle;
        EXPECT_GE(around.maxY, placed.maxY) << item->part << angle;
        // At right angles the box may exceed the outline's width by at most 6 grid units.
        if (std::fmod(angle, 90) == 0)
          EXPECT_LE(around.maxX - around.minX - (placed.maxX - placed.minX), 6) << item->part;
      }
}

TEST(OverlapReport, ContoursHolesAndOpenCuts) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, sm::sheet::SheetEntity>> entities;
    std::vector<std::string> found;  // "A/B" or "A/B open"
  };
  const Case cases[] = {
      {"square, hole and island in one part",
       {{"a", rect(0, 0, 100, 100)}, {"a", rect(20, 20, 80, 80)}, {"a", rect(40, 40, 60, 60)}},
       {}},
      {"two crossing contours in one part",
       {{"a", rect(0, 0, 100, 100)}, {"a", rect(50, 50, 150, 150)}},
       {"a/a"}},
      {"equal contours shifted a hair",
       {{"a", rect(0, 0, 100, 100)}, {"a", rect(0.00001, 0.00001, 100.00001, 100.00001)}},
       {"a/a"}},
      {"ring inside another ring's hole",
       {{"a", circle(0, 0, 100)}, {"a", circle(0, 0, 80)}, {"b", circle(0, 0, 60)}, {"b", circle(0, 0, 40)}},
       {}},
      {"two parts sharing an edge", {{"a", rect(0, 0, 100, 100)}, {"b", rect(100, 0, 200, 100)}}, {}},
      {"overlapping parts", {{"a", rect(0, 0, 100, 100)}, {"b", rect(90, 0, 200, 100)}}, {"a/b"}},
      {"slit across a neighbour",
       {{"a", rect(0, 0, 100, 100)}, {"a", line(50, 50, 150, 50)}, {"b", rect(120, 0, 200, 100)}},
       {"a/b open"}},
      {"slit inside its own part", {{"a", rect(0, 0, 100, 100)}, {"a", line(20, 50, 80, 50)}}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& e : overlapReport(pathsOf(c.entities)))
      got.push_back(e.partA + "/" + e.partB + (e.open ? " open" : ""));
    EXPECT_EQ(got, c.found) << c.name;
  }
  // The slit runs from x 50 to 150 at y 50; b starts at x 120, so 30 mm of it lies inside b, and a
  // line covers no area.
  const auto slit = overlapReport(
      pathsOf({{"a", rect(0, 0, 100, 100)}, {"a", line(50, 50, 150, 50)}, {"b", rect(120, 0, 200, 100)}}));
  ASSERT_EQ(slit.size(), 1u);
  EXPECT_NEAR(slit[0].length, 30, 1e-9);
  EXPECT_EQ(slit[0].area, 0);
  // a spans x 0 to 100 and b spans 90 to 200, so they share a strip 10 wide and 100 high, which is
  // 1000 mm².
  const auto over = overlapReport(pathsOf({{"a", rect(0, 0, 100, 100)}, {"b", rect(90, 0, 200, 100)}}));
  EXPECT_NEAR(over[0].area, 1000, 1e-9);
}

TEST(OverlapReport, DuplicateEdgesFailUnlessTheyAreASeamOfTwoClosedPieces) {
  const auto twice = pathsOf({{"a", rect(0, 0, 100, 100)}, {"a", rect(0, 0, 100, 100)}});
  EXPECT_EQ(messageOf([&] { overlapReport(twice); }), "同组存在重复切割边：a");
  // The two squares share only the edge at x 100. It is refused by default and reported clean when
  // the second argument is true.
  const auto seam = pathsOf({{"a", rect(0, 0, 100, 100)}, {"a", rect(100, 0, 200, 100)}});
  EXPECT_EQ(messageOf([&] { overlapReport(seam); }), "同组存在重复切割边：a");
  EXPECT_TRUE(overlapReport(seam, true).empty());
}

TEST(ValidateCutLayout, SheetRulesAndOverlaps) {
  EXPECT_EQ(messageOf([&] {
              validateCutLayout(twoSquares(400, {0, 3000}), {});
            }),
            "板材尺寸无效，请填写有效的宽和高");
  // A zero width alone is refused, but a zero width and height together pass.
  EXPECT_EQ(messageOf([&] { validateCutLayout(twoSquares(400, {0, 0}), {}); }), "");
  EXPECT_EQ(messageOf([&] {
              validateCutLayout(twoSquares(400, {NAN, 100}), {});
            }),
            "板材尺寸无效，请填写有效的宽和高");
  EXPECT_EQ(messageOf([&] { validateCutLayout(twoSquares(400), {}); }), "");
  EXPECT_EQ(messageOf([&] { validateCutLayout(twoSquares(50), {}); }), "零件实体重叠：part-1 / part-2");
  EXPECT_EQ(messageOf([&] {
              // On a 600 mm wide sheet, part-2 reaches x 700.
              validateCutLayout(twoSquares(400, {600, 3000}), {});
            }),
            "切割路径超出板界，请移动零件或增大板材");
  // Part-1 spans x 200 to 300 and part-2 spans 350 to 450; the new line at y 250 runs from x 250
  // to 380, so it crosses both.
  NestingLayout slit = twoSquares(150);
  slit.addEntities({line(250, 250, 380, 250)});
  EXPECT_EQ(messageOf([&] { validateCutLayout(slit, {}); }),
            "开切割线穿过其他零件：part-3 / part-1、part-3 / part-2");
}

TEST(ValidateCutLayout, UnstitchedLinePiecesRefusedOnlyWithCommonEdges) {
  // Two squares drawn as LINEs sharing one seam: a T-junction of three ends does not stitch.
  NestingLayout l({500, 500});
  l.addEntities({line(0, 0, 100, 0), line(100, 0, 200, 0), line(200, 0, 200, 100), line(200, 100, 100, 100),
                 line(100, 100, 0, 100), line(0, 100, 0, 0), line(100, 0, 100, 100)});
  // The T-junction at (100, 0) is refused only when the first option is set.
  EXPECT_EQ(messageOf([&] { validateCutLayout(l, {true, {}}); }), LINE_PIECES_OPEN);
}

}  // namespace
