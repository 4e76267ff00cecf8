// Whole-set strips cut to the sheet width: labels, page lines, plans across
// sets, relabelled segments, shelf rows, and that no page is ever lost.
#include <gtest/gtest.h>

#include "nest_fixtures.hpp"
#include "shapely_regions.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/editing.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/whole_set_strips.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;
using sm::sheet::Point;
using sm::sheet::SheetEntity;

// A strip `across` wide with pages of the given heights stacked upward from
// y = 0; inner seams bulge 5 mm in the middle, as page edges do.
std::vector<SheetEntity> strip(const std::vector<double>& heights, double across = 400) {
  double total = 0;
  for (double h : heights) total += h;
  std::vector<SheetEntity> out{rect(0, 0, across, total)};
  double y = 0;
  for (size_t k = 0; k + 1 < heights.size(); ++k) {
    y += heights[k];
    out.push_back(polyline({{0, y}, {across / 2, y + 5}, {across, y}}, false));
  }
  return out;
}

std::string setLabel(int a, int b) {
  return "弯头 · 整套（第 " + std::to_string(a) + " 边页 至 第 " + std::to_string(b) + " 页）";
}

Json sourceOf(const std::string& instance) {
  return {{"schemaVersion", 1},
          {"workgroupId", "g"},
          {"componentSnapshotId", "snap"},
          {"componentInstanceId", instance},
          {"cutPieceId", "set"},
          {"copyIndex", 1},
          {"pieceCopyIndex", 1},
          {"pieceOrdinal", 1},
          {"requiredPieceCount", 1}};
}

NestingPart& addSet(NestingLayout& l, const std::vector<double>& heights, const std::string& instance,
                    const std::string& id) {
  NestingPart& p = l.addEntities(strip(heights), id);
  p.label = setLabel(1, static_cast<int>(heights.size()));
  p.material = "304";
  p.thickness = 1.5;
  if (!instance.empty()) {
    p.source = sourceOf(instance);
    l.componentInstances.push_back({{"schemaVersion", 1},
                                    {"componentInstanceId", instance},
                                    {"componentSnapshotId", "snap"},
                                    {"workgroupId", "g"},
                                    {"requiredPieceCount", 1},
                                    {"copyIndex", 1}});
  }
  return p;
}

TEST(WholeSetLabel, Grammar) {
  struct Case {
    const char* label;
    int first, last;  // 0: not a whole-set label
  } cases[] = {
      {"整套（第 1 边页 至 第 12 页）", 1, 12},
      {"整套(第1边至第3页)", 1, 3},
      {"弯头 · 整套 第 2 边 页 至 第 5 页 备注", 2, 5},
      {"整套（第　4　边页　至　第　9　页）", 4, 9},
      {"整套（第 1 页 至 第 12 页）", 0, 0},
      {"整套（第 1 边页 至 第 页）", 0, 0},
      {"半页（第 1 边页 至 第 12 页）", 0, 0},
      {"整套（第 x 边页 至 第 3 页）", 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = pageRangeOf(c.label);
    EXPECT_EQ(r.has_value(), c.first != 0) << c.label;
    if (!r || !c.first) continue;
    EXPECT_EQ(r->first, c.first) << c.label;
    EXPECT_EQ(r->last, c.last) << c.label;
  }
  const std::string label = "弯头 · 整套（第 1 边页 至 第 12 页）甲";
  EXPECT_EQ(relabelled(label, *pageRangeOf(label), 5, 8), "弯头 · 整套（第 5 边页 至 第 8 页）甲");
}

TEST(WholeSetLines, StripReadsAsPageLinesAndOtherShapesDoNot) {
  const auto lines = pageLinesOf(strip({250, 250, 250}));
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->lines.size(), 4u);
  EXPECT_EQ(lines->direction, 1);
  EXPECT_NEAR(pagesWidth(*lines, 1, 1), 255, 1e-9);
  EXPECT_NEAR(pagesWidth(*lines, 2, 2), 255, 1e-9);
  EXPECT_NEAR(pagesWidth(*lines, 1, 3), 750, 1e-9);
  // A seam short of the full width, two frames, or an arc: no strip.
  EXPECT_FALSE(pageLinesOf({rect(0, 0, 400, 500), line(10, 250, 400, 250)}));
  EXPECT_FALSE(pageLinesOf({rect(0, 0, 400, 500), rect(500, 0, 600, 100)}));
  EXPECT_FALSE(pageLinesOf({rect(0, 0, 400, 500), circle(200, 200, 50)}));
  EXPECT_FALSE(pageLinesOf({line(0, 0, 400, 0)}));
}

TEST(WholeSetSplit, TwelvePagesIntoSegmentsThatFitInShelfRows) {
  NestingLayout l({1250, 2500});
  addSet(l, std::vector<double>(12, 250), "set-1", "strip");
  const SplitSetsReport r = splitSetsToStock(l, {0.0, std::nullopt});
  EXPECT_EQ(r.splits, 1);
  EXPECT_EQ(r.ranges, 3);
  EXPECT_TRUE(r.touching);
  EXPECT_TRUE(r.oversize.empty());
  EXPECT_TRUE(r.shelf);
  ASSERT_EQ(l.parts.size(), 3u);
  const int ranges[][2] = {{1, 4}, {5, 8}, {9, 12}};
  for (int i = 0; i < 3; ++i) {
    const NestingPart& p = l.parts[i];
    EXPECT_EQ(p.id, "part-" + std::to_string(i + 1));
    EXPECT_EQ(*p.label, setLabel(ranges[i][0], ranges[i][1]));
    EXPECT_EQ(p.material, "304");
    EXPECT_EQ(p.source["pieceOrdinal"], i + 1);
    EXPECT_EQ(p.source["requiredPieceCount"], 3);
    EXPECT_EQ(p.source["componentInstanceId"], "set-1");
    ASSERT_EQ(p.entities->size(), 4u);  // a closed frame and its three inner seams
    EXPECT_TRUE(p.entities->at(0).closed);
    const auto lines = pageLinesOf(*p.entities);
    ASSERT_TRUE(lines);
    EXPECT_LE(pagesWidth(*lines, 1, 4), 1250);
    EXPECT_EQ(p.transform.angle, 270);
  }
  EXPECT_EQ(l.componentInstances[0]["requiredPieceCount"], 3);
  for (const auto& p : l.placed()) {
    EXPECT_GE(p.bounds->minX, -1e-9);
    EXPECT_LE(p.bounds->maxX, 1250 + 1e-9);
    EXPECT_LE(p.bounds->maxY, 2500 + 1e-9);
  }
  EXPECT_TRUE(overlapReport(layoutCutPaths(l)).empty());

  const std::string once = serializeProject(l);
  const SplitSetsReport again = splitSetsToStock(l, {0.0, std::nullopt});
  EXPECT_EQ(again.splits, 0);
  EXPECT_EQ(serializeProject(l), once);
}

TEST(WholeSetSplit, AutoNestSplitsOnceAndASecondRunChangesNothing) {
  NestingLayout l({1250, 2500});
  addSet(l, std::vector<double>(12, 250), "set-1", "strip");
  NestOptions o;
  o.gap = 0;
  const NestResult first = autoNest(l, o);
  EXPECT_EQ(first.setsSplit, 1);
  EXPECT_EQ(first.setRanges, 3);
  EXPECT_TRUE(first.touching);
  EXPECT_EQ(first.placed, 3);
  const std::string once = serializeProject(l);
  const NestResult second = autoNest(l, o);
  EXPECT_EQ(second.setsSplit, 0);
  EXPECT_EQ(serializeProject(l), once);
}

TEST(WholeSetSplit, SegmentsCoverTheStripExactlyAndOversizePagesStay) {
  // Page 2 is wider than the sheet: it becomes a part of its own.
  NestingLayout l({1250, 5000});
  const auto heights = std::vector<double>{400, 1300, 400, 400, 400, 400};
  addSet(l, heights, "set-1", "strip");
  const auto whole = strip(heights);
  const SplitSetsReport r = splitSetsToStock(l, {3.0, std::vector<double>{0}});
  ASSERT_EQ(r.oversize.size(), 1u);
  EXPECT_EQ(r.oversize[0].page, 2);
  EXPECT_NEAR(r.oversize[0].width, 1305, 1e-9);
  EXPECT_EQ(r.oversize[0].label, setLabel(1, 6));
  EXPECT_FALSE(r.touching);
  EXPECT_FALSE(r.shelf);  // rotations [0]: nested like any other parts
  std::vector<std::string> labels;
  std::vector<SheetEntity> all;
  for (const auto& p : l.parts) {
    labels.push_back(*p.label);
    EXPECT_EQ(p.transform.angle, 0);
    all.insert(all.end(), p.entities->begin(), p.entities->end());
  }
  EXPECT_EQ(labels,
            (std::vector<std::string>{setLabel(1, 1), setLabel(2, 2), setLabel(3, 4), setLabel(5, 6)}));

  // Outside check: the segments' regions unite to the strip, and each is one region per page.
  std::map<std::string, std::vector<SheetEntity>> cases{{"strip", {whole.front()}}, {"segments", all}};
  const auto regions = shapelyRegions(cases, {{"strip", "segments"}});
  EXPECT_NEAR(regions["cases"]["segments"]["unionArea"].get<double>(), 400 * 3300, 1e-6);
  EXPECT_EQ(regions["cases"]["segments"]["faces"], 6);
  EXPECT_NEAR(regions["pairs"][0].get<double>(), 0, 1e-6);
}

TEST(WholeSetSplit, RowsArePlannedAcrossSets) {
  // The first set leaves 250 mm of its last row: the next set's first page fills it.
  NestingLayout l({1010, 5000});
  addSet(l, {250, 250, 250}, "set-1", "first");
  addSet(l, {250, 250, 250, 250}, "set-2", "second");
  const SplitSetsReport r = splitSetsToStock(l, {0.0, std::vector<double>{0}});
  EXPECT_EQ(r.splits, 1);
  std::vector<std::string> labels;
  for (const auto& p : l.parts) labels.push_back(*p.label);
  EXPECT_EQ(labels, (std::vector<std::string>{setLabel(1, 3), setLabel(1, 1), setLabel(2, 4)}));
  EXPECT_EQ(l.parts[0].id, "first");  // a set whose plan equals its part stays as it was
}

TEST(WholeSetSplit, RecutRemovesExactlyTheSetsSegmentsWhereverTheyLie) {
  NestingLayout l({1250, 5000});
  // A set already cut for a wider sheet, with other parts between its segments.
  l.addEntities({rect(0, 0, 50, 50)}, "before");
  NestingPart& low = addSet(l, std::vector<double>(12, 250), "set-1", "whole");
  const auto full = strip(std::vector<double>(12, 250));
  const auto lines = pageLinesOf(full);
  low.entities = std::make_shared<const std::vector<SheetEntity>>(pagesGeometry(*lines, 1, 6));
  low.label = setLabel(1, 6);
  l.addEntities({rect(0, 0, 50, 50)}, "between");
  NestingPart& high = l.addEntities(pagesGeometry(*lines, 7, 12), "upper");
  high.label = setLabel(7, 12);
  high.source = sourceOf("set-1");
  l.addEntities({rect(0, 0, 50, 50)}, "after");

  const SplitSetsReport r = splitSetsToStock(l, {2.0, std::nullopt});
  EXPECT_EQ(r.splits, 1);
  EXPECT_EQ(r.ranges, 3);
  EXPECT_FALSE(r.shelf);  // other parts share the sheet
  std::vector<std::string> ids;
  for (const auto& p : l.parts) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"before", "part-1", "part-2", "part-3", "between", "after"}));
}

TEST(WholeSetSplit, StripsWithoutASetAreNeverJoined) {
  // Two loose copies of one strip: each is cut on its own.
  NestingLayout l({1250, 5000});
  addSet(l, std::vector<double>(6, 250), "", "copy-a");
  addSet(l, std::vector<double>(6, 250), "", "copy-b");
  const SplitSetsReport r = splitSetsToStock(l, {5.0, std::vector<double>{0, 90}});
  EXPECT_EQ(r.splits, 2);
  EXPECT_EQ(r.ranges, 4);
  for (const auto& p : l.parts) {
    EXPECT_TRUE(p.source.is_null());
    const auto lines = pageLinesOf(*p.entities);
    ASSERT_TRUE(lines);
    EXPECT_LE(pagesWidth(*lines, 1, static_cast<int>(lines->lines.size()) - 1), 1250);
  }
  // Segments of one set that are not consecutive are cut each on its own, never joined.
  NestingLayout gappy({2000, 5000});  // wide enough that joined pages would become one segment
  const auto lines = pageLinesOf(strip(std::vector<double>(12, 250)));
  NestingPart& a = gappy.addEntities(pagesGeometry(*lines, 1, 3), "a");
  a.label = setLabel(1, 3);
  a.source = sourceOf("s");
  NestingPart& b = gappy.addEntities(pagesGeometry(*lines, 7, 9), "b");
  b.label = setLabel(7, 9);
  b.source = sourceOf("s");
  const SplitSetsReport g = splitSetsToStock(gappy, {0.0, std::vector<double>{0}});
  EXPECT_EQ(g.splits, 0);
  EXPECT_EQ(gappy.parts.size(), 2u);
}

TEST(WholeSetSplit, NothingHappensWithoutASheetWidthOrAStrip) {
  NestingLayout none;
  addSet(none, std::vector<double>(12, 250), "set-1", "strip");
  EXPECT_EQ(splitSetsToStock(none).splits, 0);
  NestingLayout mislabelled({1250, 2500});
  NestingPart& p = addSet(mislabelled, std::vector<double>(12, 250), "set-1", "strip");
  p.label = setLabel(1, 10);  // page count disagrees with the geometry
  EXPECT_EQ(splitSetsToStock(mislabelled).splits, 0);
  EXPECT_EQ(mislabelled.parts[0].id, "strip");
}

}  // namespace
