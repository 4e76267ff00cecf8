/*
 * Checks kerf compensation and the path checks built on it. compensatedPaths offsets each closed
 * contour by half the kerf, so outlines grow and holes shrink. machinePaths adds overlap and
 * sheet-edge checks to that result, and checkCleanUp verifies the grid-point cleanup after
 * offsetting. The layouts are small plates with rectangular or circular holes. refusal runs either
 * entry point and returns the exception text, or an empty string when the call succeeds. Messages
 * are compared exactly, so the tests also fix which refusal wins when several apply.
 */
#include <gtest/gtest.h>

#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace {

using namespace sm::machine;
using sm::nesting::NestingLayout;
using sm::sheet::SheetEntity;
using Json = nlohmann::json;

SheetEntity rect(double x, double y, double w, double h) {
  SheetEntity e{"POLYLINE", "CUT", {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
  e.closed = true;
  return e;
}

// A CIRCLE keeps its centre both in the point list and in x and y, with its radius in r.
SheetEntity circle(double x, double y, double r) {
  SheetEntity e{"CIRCLE", "CUT", {{x, y}}};
  e.x = x, e.y = y, e.r = r;
  return e;
}

// The plate is 100 by 50 mm with its lower-left corner at (x, y). Each hole becomes another entity
// of the same part a.
NestingLayout plateWith(std::vector<SheetEntity> holes, double x = 10, double y = 10) {
  NestingLayout layout(sm::sheet::Stock{500, 500});
  std::vector<SheetEntity> e = {rect(x, y, 100, 50)};
  for (auto& h : holes) e.push_back(h);
  layout.addEntities(e, "a");
  return layout;
}

// machine selects machinePaths, with its extra checks, instead of compensatedPaths. Any
// std::exception is caught, not only MachineError.
std::string refusal(const NestingLayout& layout, const Json& config, bool machine = false) {
  try {
    machine ? machinePaths(layout, config) : compensatedPaths(layout, config);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(KerfCompensation, OuterGrowsHoleShrinksAndStaysACircle) {
  const NestingLayout layout = plateWith({circle(60, 35, 10)});
  // Kerf 0.2 moves each contour by 0.1. The radius-10 hole becomes 9.9 about the same centre, and
  // the outline grows to 9.9 to 110.1 in x and 9.9 to 60.1 in y.
  const auto paths = compensatedPaths(layout, {{"kerf", 0.2}});
  ASSERT_EQ(paths.size(), 2u);
  const auto& hole = paths[0];  // inner cuts first
  for (const auto& s : hole.segments) {
    ASSERT_TRUE(s.isArc());
    EXPECT_NEAR(sm::sheet::arcInfo(s).radius, 9.9, 1e-9);
    EXPECT_NEAR(s.center->x, 60, 1e-12);
  }
  const auto box = pathBounds({paths[1]});
  EXPECT_NEAR(box.minX, 9.9, 1e-3);
  EXPECT_NEAR(box.maxX, 110.1, 1e-3);
  EXPECT_NEAR(box.minY, 9.9, 1e-3);
  EXPECT_NEAR(box.maxY, 60.1, 1e-3);
  // Outward corners are not written as arcs: every segment of the grown outline is a line.
  for (const auto& s : paths[1].segments) EXPECT_FALSE(s.isArc());
  // Closed: each segment starts where the last ended.
  for (size_t i = 0; i < paths[1].segments.size(); ++i)
    EXPECT_EQ(paths[1].segments[i].start.x,
              paths[1].segments[(i + paths[1].segments.size() - 1) % paths[1].segments.size()].end.x);
}

TEST(KerfCompensation, ZeroKerfIsTheOrderedPaths) {
  const NestingLayout layout = plateWith({circle(60, 35, 10)});
  // With no kerf given, compensatedPaths returns the same paths as orderedPaths, in the same order
  // and with the same segment starts.
  const auto a = compensatedPaths(layout, Json::object());
  const auto b = sm::sheet::orderedPaths(layout.partLayout());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].segments.size(), b[i].segments.size());
    for (size_t k = 0; k < a[i].segments.size(); ++k)
      EXPECT_EQ(a[i].segments[k].start.x, b[i].segments[k].start.x);
  }
}

TEST(KerfCompensation, Refusals) {
  const NestingLayout plate = plateWith({circle(60, 35, 10)});
  NestingLayout open = plateWith({});
  open.addEntities({SheetEntity{"LINE", "CUT", {{200, 200}, {250, 200}}}}, "line");
  // Kerf must be a non-negative number, so a negative value, a string or a {"$number"} object is
  // refused. Kerf 0.001 is refused and 0.002 is accepted; 0.002 offsets each side by 0.001 mm, one
  // output step. A nonzero kerf cannot be combined with commonEdge. An open LINE needs
  // openPathPolicy set to centerline, and an unknown policy value is refused.
  const std::vector<std::tuple<const NestingLayout*, Json, std::string>> cases = {
      {&plate, {{"kerf", -1}}, "割缝必须为非负毫米数值"},
      {&plate, {{"kerf", "0.2"}}, "割缝必须为非负毫米数值"},
      {&plate, {{"kerf", Json{{"$number", "NaN"}}}}, "割缝必须为非负毫米数值"},
      {&plate, {{"kerf", 0.001}}, "非零割缝须在0.002至1000000mm之间（输出坐标精度0.001mm）"},
      {&plate, {{"kerf", 0.002}}, ""},
      {&plate, {{"kerf", 0.2}, {"commonEdge", true}}, "非零割缝暂不能与共边同时使用，请关闭共边"},
      {&plate, {{"kerf", 0.2}, {"openPathPolicy", "offset"}}, "开线补偿策略无效"},
      {&open, {{"kerf", 0.2}}, "存在开切割线，请明确选择保持中心线或使用零割缝"},
      {&open, {{"kerf", 0.2}, {"openPathPolicy", "centerline"}}, ""},
  };
  for (const auto& [layout, config, message] : cases)
    EXPECT_EQ(refusal(*layout, config), message) << config.dump();
  // A hole of radius 0.5 with kerf 1.2 would shrink by 0.6, past zero. A slot 0.3 mm wide with
  // kerf 0.4 loses 0.2 from each side, 0.4 in all, and closes.
  EXPECT_EQ(refusal(plateWith({circle(60, 35, 0.5)}), {{"kerf", 1.2}}), "割缝过大，圆孔补偿后消失");
  EXPECT_EQ(refusal(plateWith({rect(30, 20, 0.3, 20)}), {{"kerf", 0.4}}),
            "割缝导致轮廓消失或分裂，请减小割缝或修改零件");
}

// A kerf inside the range whose round corners hold more points than any
// contour may is refused as too large, not as a contour too complex.
TEST(KerfCompensation, AKerfTooWideForItsCornersIsNamedTooLarge) {
  const std::string tooLarge = "割缝过大，补偿后的轮廓点数超出上限，请减小割缝";
  NestingLayout loose, disk;  // no sheet: nothing else refuses a wide part
  loose.addEntities({rect(0, 0, 100, 50)}, "plate");
  disk.addEntities({circle(0, 0, 100)}, "disk");
  // Kerf 1000000 is refused for both the rectangle and the disk, through both entry points. Kerf
  // 1000 passes machinePaths for both shapes.
  const std::vector<std::tuple<const NestingLayout*, double, bool, std::string>> cases = {
      {&loose, 1000000, false, tooLarge}, {&loose, 1000000, true, tooLarge},
      {&disk, 1000000, false, tooLarge},  {&disk, 1000000, true, tooLarge},
      {&loose, 1000, true, ""},           {&disk, 1000, true, ""},
  };
  for (const auto& [layout, kerf, machine, message] : cases)
    EXPECT_EQ(refusal(*layout, {{"kerf", kerf}}, machine), message) << kerf << (machine ? " machine" : "");
}

TEST(KerfCompensation, OpenLineKeptOnItsCentreLine) {
  NestingLayout open = plateWith({});
  open.addEntities({SheetEntity{"LINE", "CUT", {{200, 200}, {250, 200}}}}, "line");
  // With the centerline policy, the open line keeps its drawn start at x = 200 instead of being
  // offset.
  for (const auto& p : compensatedPaths(open, {{"kerf", 0.2}, {"openPathPolicy", "centerline"}}))
    if (p.partId == "line") EXPECT_EQ(p.segments.front().start.x, 200);
}

TEST(MachinePaths, OverlapAfterKerfAndTheSheetEdge) {
  NestingLayout two(sm::sheet::Stock{500, 500});
  two.addEntities({rect(10, 10, 50, 50)}, "a");
  // The gap between a and b is 0.5 mm. Kerf 2 offsets each outline by 1, which closes the gap,
  // while kerf 0.2 leaves 0.3 mm. Part a at x = 0.05 with kerf 0.2 grows to x = -0.05, past the
  // sheet edge, although it is drawn inside.
  two.addEntities({rect(60.5, 10, 50, 50)}, "b");
  EXPECT_EQ(refusal(two, {{"kerf", 2}}, true),
            "割缝补偿后零件重叠；若同组有多片，请先剪切分组，再移动零件留出间距");
  EXPECT_EQ(refusal(two, {{"kerf", 0.2}}, true), "");
  NestingLayout edge(sm::sheet::Stock{500, 500});
  edge.addEntities({rect(0.05, 10, 50, 50)}, "a");
  EXPECT_EQ(refusal(edge, {{"kerf", 0.2}}, true), "补偿后的切割路径超出板界，请移动零件或增大板材");
}

// A refusal of the drawn layout reads the same whether the drawn parts are
// checked against each other before compensation (small kerf) or only once
// something after it refuses (larger kerf), and comes before any refusal of
// the compensation.
TEST(MachinePaths, DrawnRefusalsComeFirstAtEveryKerf) {
  // Builds a 500 mm sheet with one part per (id, entities) pair.
  const auto layoutOf = [](std::vector<std::pair<std::string, std::vector<SheetEntity>>> parts) {
    NestingLayout layout(sm::sheet::Stock{500, 500});
    for (auto& [id, entities] : parts) layout.addEntities(entities, id);
    return layout;
  };
  const SheetEntity crossing{"LINE", "CUT", {{40, 30}, {80, 30}}};
  const std::string overlap = "零件实体重叠：a / b", beyond = "切割路径超出板界，请移动零件或增大板材";
  // The cases are: two overlapping rectangles; an overlap where one part is also past the sheet,
  // in which overlap wins; a part 1 mm past the edge, alone and with a radius-1 hole that kerf 4
  // closes; an open line crossing another part; and two holes of one part overlapping, reported as
  // the part against itself.
  const std::vector<std::tuple<std::string, NestingLayout, std::string>> cases = {
      {"parts overlap", layoutOf({{"a", {rect(10, 10, 50, 50)}}, {"b", {rect(40, 10, 50, 50)}}}), overlap},
      {"parts overlap, one beyond the sheet",
       layoutOf({{"a", {rect(-5, 10, 50, 50)}}, {"b", {rect(30, 10, 50, 50)}}}), overlap},
      {"beyond the sheet as drawn", layoutOf({{"a", {rect(-1, 10, 50, 50)}}}), beyond},
      {"beyond the sheet, a hole the kerf closes",
       layoutOf({{"a", {rect(-1, 10, 50, 50), circle(20, 30, 1)}}}), beyond},
      {"an open cut across another part", layoutOf({{"a", {rect(10, 10, 50, 50)}}, {"line", {crossing}}}),
       "开切割线穿过其他零件：line / a"},
      {"a part's own holes overlap",
       layoutOf({{"a", {rect(10, 10, 100, 50), circle(40, 30, 10), circle(50, 30, 10)}}}),
       "零件实体重叠：a / a"},
  };
  // Each case runs at kerf 0.02, 0.2 and 4 with the centerline policy, so the open line itself is
  // accepted. The message must stay the same at every kerf.
  for (const auto& [name, layout, message] : cases)
    for (double kerf : {0.02, 0.2, 4.0})
      EXPECT_EQ(refusal(layout, {{"kerf", kerf}, {"openPathPolicy", "centerline"}}, true), message)
          << name << ", kerf " << kerf;
}

TEST(MachinePaths, RefusedOnlyOnceCompensated) {
  // close leaves a 0.1 mm gap between its parts. inHole places small 0.05 mm inside the edge of
  // the frame's hole. Kerf 0.02 offsets each side by 0.01 and passes; for inHole the hole edge
  // moves to 30.01 and small to 30.04. Kerf 0.2 offsets by 0.1, and both layouts then overlap.
  NestingLayout close(sm::sheet::Stock{500, 500});
  close.addEntities({rect(10, 10, 50, 50)}, "a");
  close.addEntities({rect(60.1, 10, 50, 50)}, "b");
  NestingLayout inHole(sm::sheet::Stock{500, 500});
  inHole.addEntities({rect(10, 10, 100, 100), rect(30, 30, 60, 60)}, "frame");
  inHole.addEntities({rect(30.05, 40, 20, 20)}, "small");
  const std::string kerfOverlap = "割缝补偿后零件重叠；若同组有多片，请先剪切分组，再移动零件留出间距";
  for (const auto* layout : {&close, &inHole}) {
    EXPECT_EQ(refusal(*layout, {{"kerf", 0.02}}, true), "");
    EXPECT_EQ(refusal(*layout, {{"kerf", 0.2}}, true), kerfOverlap);
  }
}

}  // namespace

namespace {

// Grid points: 0.0001 mm each.
sm::geometry::GridPath grid(std::initializer_list<std::pair<long long, long long>> points) {
  sm::geometry::GridPath path;
  for (const auto& [x, y] : points) path.push_back({x, y});
  return path;
}

// Returns checkCleanUp's message, or an empty string when the cleaned path passes. Only
// MachineError is caught.
std::string cleanUpRefusal(const sm::geometry::GridPath& raw, const sm::geometry::GridPath& cleaned) {
  try {
    checkCleanUp(raw, cleaned);
    return "";
  } catch (const MachineError& e) {
    return e.what();
  }
}

// A square of 10 mm whose raw outline has an extra point on its bottom edge
// (index 1) and one just before its start (index 5, on the closing edge).
TEST(KerfCompensation, CleanUpChecksKeptAndDroppedPoints) {
  const auto raw = grid({{0, 0}, {50000, 5}, {100000, 0}, {100000, 100000}, {0, 100000}, {0, 50000}});
  // Dropping both extra points passes: (50000, 5) lies 0.0005 mm off the bottom edge, and (0,
  // 50000) lies on the closing edge. Keeping every raw point also passes.
  const std::vector<std::tuple<sm::geometry::GridPath, std::string>> cases = {
      {grid({{0, 0}, {100000, 0}, {100000, 100000}, {0, 100000}}), ""},
      {raw, ""},
      // A point the offset never made.
      {grid({{0, 0}, {100000, 1}, {100000, 100000}, {0, 100000}}), "割缝补偿后的轮廓点无效"},
      // A raw point kept twice.
      {grid({{0, 0}, {100000, 0}, {100000, 0}, {0, 100000}}), "割缝补偿后的轮廓点无效"},
      // Dropping a corner moves the outline by far more than 0.001 mm.
      {grid({{0, 0}, {100000, 0}, {0, 100000}}), "割缝精度清理改变轮廓超过0.001mm"},
  };
  for (const auto& [cleaned, message] : cases) EXPECT_EQ(cleanUpRefusal(raw, cleaned), message);
  // Dropped points are measured cyclically: the raw start point lies on the
  // edge from the last kept point back to the first.
  const auto kept = grid({{100000, 0}, {100000, 100000}, {0, 100000}, {0, 0}});
  // The raw path starts at the off-edge point, and kept begins one point later, so that point is
  // measured against the edge from (0, 0) back to (100000, 0).
  const auto nearStart = grid({{50000, 5}, {100000, 0}, {100000, 100000}, {0, 100000}, {0, 0}});
  EXPECT_EQ(cleanUpRefusal(nearStart, kept), "");
  // At 200 grid units the point is 0.02 mm off that edge.
  const auto offStart = grid({{50000, 200}, {100000, 0}, {100000, 100000}, {0, 100000}, {0, 0}});
  EXPECT_EQ(cleanUpRefusal(offStart, kept), "割缝精度清理改变轮廓超过0.001mm");
}

}  // namespace
