// Layout edits: in-place turns, snapping on common edges, copies, closing
// open contours, the optimisation before output, arrays and shared edges.
#include "sheetmetal/nesting/editing.hpp"

#include <gtest/gtest.h>

#include "nest_fixtures.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;
using sm::sheet::Bounds;

// A missing id records a test failure and returns a default-constructed Bounds, so the test
// carries on and fails on its numbers.
Bounds placedBox(const NestingLayout& l, const std::string& id) {
  for (const auto& p : l.placed())
    if (p.id == id) return *p.bounds;
  ADD_FAILURE() << "no part " << id;
  return {};
}

// Tray parts are measured by applying their transform to each entity and taking the bounds of the
// result, not from a stored box.
Bounds trayBox(const NestingLayout& l, const std::string& id) {
  for (const auto& p : l.tray)
    if (p.id == id) {
      std::vector<sm::sheet::SheetEntity> placed;
      for (const auto& e : *p.entities) placed.push_back(sm::sheet::transformEntity(e, p.transform));
      return sm::sheet::bounds(placed);
    }
  ADD_FAILURE() << "no tray part " << id;
  return {};
}

// All four sides are checked separately within 1e-9 mm, so each side that is off is reported on
// its own.
void expectBox(const Bounds& b, double x0, double y0, double x1, double y1) {
  EXPECT_NEAR(b.minX, x0, 1e-9);
  EXPECT_NEAR(b.minY, y0, 1e-9);
  EXPECT_NEAR(b.maxX, x1, 1e-9);
  EXPECT_NEAR(b.maxY, y1, 1e-9);
}

TEST(EditInPlace, TurnAndMirrorKeepTheBoxCentre) {
  NestingLayout l({1000, 1000});
  l.addEntities({rect(0, 0, 100, 20)});
  // The 100 × 20 box turns 90° about its centre (50, 10). It becomes 20 wide and 100 tall: x
  // 40..60, y 10 − 50..10 + 50 = −40..60.
  rotateInPlace(l, "part-1", 90);
  expectBox(placedBox(l, "part-1"), 40, -40, 60, 60);
  // Turning to 0 gives back the first box, so the angle is set outright, not added to the 90.
  rotateInPlace(l, "part-1", 0);
  expectBox(placedBox(l, "part-1"), 0, 0, 100, 20);

  l.addEntities({polyline({{0, 0}, {60, 0}, {0, 30}})}, "tri");
  l.move("tri", 200, 200);
  // The triangle's 60 × 30 box at (200, 200) stays at 200..260, 200..230 while the mirror flag is
  // set.
  mirrorInPlace(l, "tri", "x");
  EXPECT_TRUE(l.part("tri")->transform.mirrorX);
  expectBox(placedBox(l, "tri"), 200, 200, 260, 230);

  // Refusals come back as thrown messages: for an unknown id, an axis other than x or y, and a
  // non-finite angle.
  EXPECT_EQ(messageOf([&] { rotateInPlace(l, "nope", 90); }), "零件不存在：nope");
  EXPECT_EQ(messageOf([&] { mirrorInPlace(l, "tri", "z"); }), "镜像轴必须为 x 或 y");
  EXPECT_EQ(messageOf([&] { rotateInPlace(l, "tri", NAN); }), "变换参数必须为有限数字");
  expectBox(placedBox(l, "tri"), 200, 200, 260, 230);  // a refused turn moves nothing
}

// A 100 × 10 bar at (200, 100) and a 20 mm square above its middle: turned
// about its translation the bar swings clear to the left, turned about its box
// centre (what the session's turn does) it runs into the square.
TEST(EditInPlace, TurnCheckTestsThePoseTheTurnGives) {
  NestingLayout l({1000, 1000});
  l.addEntities({rect(0, 0, 100, 10)}, "bar");
  l.move("bar", 200, 100);
  l.addEntities({rect(0, 0, 20, 20)}, "blk");
  l.move("blk", 240, 130);
  // Checked at its own translation, the turned bar fits. Only a check that pivots on the box
  // centre, as rotateInPlace does, can catch the clash at 90°.
  ASSERT_TRUE(canPlace(l, "bar", 200, 100, {0.0, 90.0}).ok);  // the pivot the fault used

  struct Case {
    double angle, gap;
    bool ok;
    const char* reason;
  };
  // About its centre (250, 105) at 90°, the bar spans x 245..255, y 55..155 and meets the square
  // at 240..260, 130..150. At 180° it covers its own box again. At 45° it clears the square but
  // comes within 10 mm of it.
  const Case cases[] = {
      {90, 0, false, "与 blk 重叠"},
      {0.4, 0, true, ""},
      {180, 0, true, ""},
      {45, 0, true, ""},
      {45, 10, false, "与 blk 的间距不足 10 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const TurnCheck t = canTurn(l, "bar", c.angle, c.gap);
    EXPECT_EQ(t.check.ok, c.ok);
    EXPECT_EQ(t.check.reason, c.reason);
    // The turn is made on a copy. The pose canTurn predicted can then be compared field by field
    // with what rotateInPlace sets, while l stays unturned.
    NestingLayout turned = l;
    const sm::sheet::PartTransform done = rotateInPlace(turned, "bar", c.angle).transform;
    EXPECT_EQ(t.pose.dx, done.dx);
    EXPECT_EQ(t.pose.dy, done.dy);
    EXPECT_EQ(t.pose.angle, done.angle);
    EXPECT_EQ(l.part("bar")->transform.angle, 0);  // the check changes nothing
  }
  EXPECT_EQ(messageOf([&] { canTurn(l, "nope", 90, 0); }), "零件不存在：nope");
  EXPECT_EQ(messageOf([&] { canTurn(l, "bar", INFINITY, 0); }), "角度必须为有限数字");
}

// A, B and C start far apart. After joining there must be no overlaps and at least two shared
// edges.
TEST(JoinCommonEdges, SquaresSnapEdgeOnEdgeWithMiddlesLinedUp) {
  NestingLayout l({2000, 2000});
  l.addEntities({rect(0, 0, 100, 100)}, "A");
  l.addEntities({rect(0, 0, 60, 60)}, "B");
  l.addEntities({rect(0, 0, 40, 40)}, "C");
  l.move("A", 500, 500);
  l.move("B", 900, 1200);
  l.move("C", 100, 1500);
  EXPECT_EQ(joinCommonEdges(l, {"A", "B", "C"}), 3);
  EXPECT_TRUE(overlapReport(layoutCutPaths(l)).empty());
  const auto edges = commonEdges(l, 1e-6);
  ASSERT_GE(edges.size(), 2u);
  // B sits on one of A's sides, centred on it.
  const Bounds a = placedBox(l, "A"), b = placedBox(l, "B");
  // B's centre must match A's centre of 550 along the shared side. One of B's sides must lie
  // exactly on the opposite side of A.
  const double bx = (b.minX + b.maxX) / 2, by = (b.minY + b.maxY) / 2;
  const bool onSide = (std::fabs(bx - 550) < 1e-9 &&
                       (std::fabs(b.minY - a.maxY) < 1e-9 || std::fabs(b.maxY - a.minY) < 1e-9)) ||
                      (std::fabs(by - 550) < 1e-9 &&
                       (std::fabs(b.minX - a.maxX) < 1e-9 || std::fabs(b.maxX - a.minX) < 1e-9));
  EXPECT_TRUE(onSide) << b.minX << "," << b.minY;
  // C shares an edge with A or B.
  bool cShares = false;
  // An edge names its two parts in either order, so C may be a or b.
  for (const auto& e : edges) cShares |= e.b == "C" || e.a == "C";
  EXPECT_TRUE(cShares);
}

TEST(JoinCommonEdges, Refusals) {
  NestingLayout l({2000, 2000});
  l.addEntities({rect(0, 0, 100, 100)}, "A");
  l.addEntities({circle(0, 0, 30)}, "round");
  l.move("round", 800, 800);
  // An unknown id and a repeated id both leave fewer than two distinct parts, so they give the
  // same refusal. A circle has no straight edge to join.
  EXPECT_EQ(messageOf([&] { joinCommonEdges(l, {"A", "ghost"}); }), JOIN_TOO_FEW);
  EXPECT_EQ(messageOf([&] { joinCommonEdges(l, {"A", "A"}); }), JOIN_TOO_FEW);
  EXPECT_EQ(messageOf([&] { joinCommonEdges(l, {"A", "round"}); }), "找不到可与 A 共边的直边：round");
  // Every candidate spot lies off the sheet: the first refusal is named.
  NestingLayout tight({100, 100});
  tight.addEntities({rect(0, 0, 100, 100)}, "A");
  tight.addEntities({rect(0, 0, 10, 10)}, "B");
  const std::string m = messageOf([&] { joinCommonEdges(tight, {"A", "B"}); });
  // Only the start of the message is fixed. The reason after B in brackets depends on which spot
  // was refused first.
  EXPECT_EQ(m.rfind("找不到可与 A 共边的直边：B（", 0), 0u) << m;
}

TEST(DuplicateUp, ClimbsPastBlockersAndWaitsInTheTrayWhenFull) {
  NestingLayout l({1000, 1000});
  l.addEntities({rect(0, 0, 100, 50)}, "P");
  // With a 5 mm gap, the copy of the 100 × 50 part at y 0..50 lands straight above it at y
  // 55..105.
  CopyResult r = duplicateUp(l, "P", {5.0});
  EXPECT_TRUE(r.placed);
  expectBox(placedBox(l, r.partId), 0, 55, 100, 105);

  // The wall spans x 50..350, y 150..250 and blocks the column above the first copy. The next copy
  // climbs past it to 250 + 5 = 255.
  l.addEntities({rect(0, 0, 300, 100)}, "wall");
  l.move("wall", 50, 150);
  r = duplicateUp(l, r.partId, {5.0});
  EXPECT_TRUE(r.placed);
  expectBox(placedBox(l, r.partId), 0, 255, 100, 305);

  // Above a 600 mm part on a 1000 mm sheet, the copy would need y 605..1205. It waits in the tray
  // at that pose, and the sheet still holds one part.
  NestingLayout full({1000, 1000});
  full.addEntities({rect(0, 0, 100, 600)}, "tall");
  r = duplicateUp(full, "tall", {5.0});
  EXPECT_FALSE(r.placed);
  EXPECT_EQ(r.reason, NO_ROOM_ABOVE);
  ASSERT_EQ(full.tray.size(), 1u);
  expectBox(trayBox(full, r.partId), 0, 605, 100, 1205);
  EXPECT_EQ(full.parts.size(), 1u);
}

TEST(DuplicateUp, CopyOfASetPieceIsLooseAndRefusals) {
  NestingLayout l({1000, 1000});
  l.addEntities({rect(0, 0, 10, 10)}, "P");
  // The source marks P as one piece of a two-piece set. The copy keeps the label but has no
  // source, and the original's source is untouched.
  l.part("P")->source = {{"componentInstanceId", "set-1"}, {"requiredPieceCount", 2}};
  l.part("P")->label = "弯头 · 边页";
  const CopyResult r = duplicateUp(l, "P");
  EXPECT_TRUE(l.part(r.partId)->source.is_null());
  EXPECT_EQ(l.part(r.partId)->label, "弯头 · 边页");
  EXPECT_EQ(l.part("P")->source["componentInstanceId"], "set-1");

  EXPECT_EQ(messageOf([&] { duplicateUp(l, "ghost"); }), COPY_NO_PART);
  EXPECT_EQ(messageOf([&] { duplicateUp(l, "P", {-1.0}); }), "零件间距必须为非负毫米数值");
  EXPECT_EQ(messageOf([&] { duplicateUp(l, "P", {NAN}); }), "零件间距必须为非负毫米数值");
  // 499 placed parts plus one waiting in the tray make 500, and at that count duplicateUp refuses.
  NestingLayout many({100000, 100000});
  for (int i = 0; i < 499; ++i) many.addEntities({rect(0, 0, 1, 1)});
  many.tray.push_back(many.parts.back());
  many.tray.back().id = "waiting";
  EXPECT_EQ(messageOf([&] { duplicateUp(many, "part-1"); }), COPY_LIMIT);
}

// The open rectangle ends 0.5 mm short of its start. Tolerance 1 and exactly 0.5 both close it, so
// the gap test includes the tolerance itself. At 0.2 it stays open and its 0.5 gap is reported.
TEST(CloseOpenContours, SmallGapsCloseSlitsAndLoneSegmentsStayOpen) {
  const auto openRect = polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0.5}}, false);
  struct Case {
    double tolerance;
    int closed;
    size_t remaining;
  } cases[] = {{1, 1, 0}, {0.2, 0, 1}, {0.5, 1, 0}};
  for (const auto& c : cases) {
    NestingLayout l({1000, 1000});
    l.addEntities({openRect});
    const CloseResult r = closeOpenContours(l, c.tolerance);
    EXPECT_EQ(r.closed, c.closed) << c.tolerance;
    ASSERT_EQ(r.remaining.size(), c.remaining) << c.tolerance;
    if (c.remaining) EXPECT_NEAR(r.remaining[0].gap, 0.5, 1e-12);
    if (c.closed) EXPECT_TRUE(overlapReport(layoutCutPaths(l)).empty());
  }

  NestingLayout l({1000, 1000});
  // A slit inside a closed contour, its ends 0.4 apart, and a lone 0.5 mm segment.
  l.addEntities(
      {rect(0, 0, 100, 100), polyline({{40, 40}, {60, 40}, {40, 40.4}}, false), line(200, 0, 200, 0.5)});
  // The tray entry swaps in the open rectangle, which tolerance 1 closes on the sheet. Its single
  // entity shows the tray was left alone.
  l.tray.push_back(l.parts.front());
  l.tray.back().id = "waiting";
  l.tray.back().entities = std::make_shared<const std::vector<sm::sheet::SheetEntity>>(
      std::vector<sm::sheet::SheetEntity>{openRect});
  const CloseResult r = closeOpenContours(l, 1);
  // Neither the slit, whose ends are 0.4 apart, nor the lone segment is closed. Both are reported
  // as remaining.
  EXPECT_EQ(r.closed, 0);
  EXPECT_EQ(r.remaining.size(), 2u);
  EXPECT_EQ(l.tray.back().entities->size(), 1u);  // tray parts untouched
  // Negative and infinite tolerances are both refused.
  EXPECT_EQ(messageOf([&] { closeOpenContours(l, -1); }), CLOSE_TOLERANCE);
  EXPECT_EQ(messageOf([&] { closeOpenContours(l, INFINITY); }), CLOSE_TOLERANCE);
}

// Overlapping parts are reported, and common-edge cutting stays off both in the report and on the
// layout.
TEST(OptimizeForCam, CommonEdgesOnlyWithoutOverlapsAndUpTo120Parts) {
  NestingLayout overlapping({1000, 1000});
  overlapping.addEntities({rect(0, 0, 100, 100)}, "A");
  overlapping.addEntities({rect(50, 50, 150, 150)}, "B");
  OptimizeReport r = optimizeForCam(overlapping);
  EXPECT_EQ(r.overlapping.size(), 1u);
  EXPECT_FALSE(r.commonEdge);
  EXPECT_FALSE(overlapping.commonEdge);

  // Builds a row of n 10 mm squares, each touching the next, on a sheet 100 000 mm wide so that
  // any count fits.
  auto row = [](int n) {
    NestingLayout l({100000, 100});
    for (int i = 0; i < n; ++i) l.addEntities({rect(10.0 * i, 0, 10.0 * i + 10, 10)});
    return l;
  };
  // 120 squares in a row share 119 edges. At 121 none are shared and common edges stay off.
  NestingLayout touching = row(120);
  r = optimizeForCam(touching);
  EXPECT_TRUE(r.overlapping.empty());
  EXPECT_EQ(r.sharedEdges, 119);
  EXPECT_TRUE(r.commonEdge);
  EXPECT_TRUE(touching.commonEdge);

  NestingLayout crowded = row(121);
  r = optimizeForCam(crowded);
  EXPECT_EQ(r.sharedEdges, 0);
  EXPECT_FALSE(crowded.commonEdge);

  // False as the second option turns common edges off even for two touching squares.
  NestingLayout off = row(2);
  r = optimizeForCam(off, {1, false});
  EXPECT_FALSE(off.commonEdge);
  EXPECT_EQ(r.sharedEdges, 0);
}

TEST(Repeat, GridOffsetsAndRefusals) {
  NestingLayout l({1000, 1000});
  l.addEntities({rect(0, 0, 40, 40)}, "P");
  l.move("P", 10, 20);
  // Three copies in two columns, stepping 100 in x and 50 in y from (10, 20). The original holds
  // the first cell, so copies land at (110, 20), (10, 70) and (110, 70).
  const auto copies = repeat(l, "P", {3, 2, 100, 50}, [] { return std::string("unused"); });
  ASSERT_EQ(copies.size(), 3u);
  const double expected[][2] = {{110, 20}, {10, 70}, {110, 70}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(copies[i].id, "part-" + std::to_string(i + 1));
    EXPECT_EQ(l.part(copies[i].id)->transform.dx, expected[i][0]);
    EXPECT_EQ(l.part(copies[i].id)->transform.dy, expected[i][1]);
  }

  // Count must be a whole number from 1 to 100. Columns must be a whole number from 1 to count +
  // 1, since the original takes the first of count + 1 cells: 3 copies allow 4 columns but not 5.
  // Each step must be finite and nonzero along every direction the grid uses. A 1e308 step throws
  // coordinates out of range.
  struct Refusal {
    RepeatOptions o;
    const char* message;
  } refusals[] = {
      {{0, 1, 0, 10}, REPEAT_COUNT},     {{101, 1, 0, 10}, REPEAT_COUNT},
      {{2.5, 1, 0, 10}, REPEAT_COUNT},   {{3, 0, 10, 10}, REPEAT_COLUMNS},
      {{3, 5, 10, 10}, REPEAT_COLUMNS},  {{3, 1.5, 10, 10}, REPEAT_COLUMNS},
      {{3, 2, NAN, 10}, REPEAT_STEP},    {{3, 2, 0, 10}, REPEAT_ZERO_STEP},
      {{3, 2, 10, 0}, REPEAT_ZERO_STEP}, {{3, 1, 0, 1e308}, "几何坐标超出有效范围"},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(messageOf([&] { repeat(l, "P", r.o, [] { return std::string("x"); }); }), r.message)
        << r.o.count << " " << r.o.columns;
  // An unknown id is refused. Where the part needs no new set, a null callback is accepted.
  EXPECT_EQ(messageOf([&] { repeat(l, "ghost", {1, 1, 0, 10}, nullptr); }), REPEAT_NO_PART);
  // A whole row needs no stepY; one copy per column.
  EXPECT_EQ(repeat(l, "P", {3, 4, 50, 0}, nullptr).size(), 3u);
}

// The single-piece set is copied into a fresh set per copy, named by the callback and recorded in
// componentInstances. A piece of a three-piece set is copied loose and adds no set.
TEST(Repeat, SinglePieceSetsGetNewSetsOtherPiecesBecomeLoose) {
  NestingLayout l({5000, 5000});
  const Json single{{"schemaVersion", 1},
                    {"workgroupId", "g"},
                    {"componentSnapshotId", "snap"},
                    {"componentInstanceId", "set-1"},
                    {"cutPieceId", "plate"},
                    {"copyIndex", 1},
                    {"pieceCopyIndex", 1},
                    {"pieceOrdinal", 1},
                    {"requiredPieceCount", 1}};
  l.addEntities({rect(0, 0, 40, 40)}, "plate");
  l.part("plate")->source = single;
  Json piece = single;
  piece["componentInstanceId"] = "set-2";
  piece["requiredPieceCount"] = 3;
  l.addEntities({rect(0, 0, 40, 40)}, "page");
  l.part("page")->source = piece;
  l.move("page", 1000, 0);

  int n = 0;
  // n counts callback calls, so the two copies get new-1 and new-2 in order.
  const auto made = repeat(l, "plate", {2, 1, 0, 100}, [&] { return "new-" + std::to_string(++n); });
  ASSERT_EQ(l.componentInstances.size(), 2u);
  EXPECT_EQ(made[0].source["componentInstanceId"], "new-1");
  EXPECT_EQ(made[1].source["componentInstanceId"], "new-2");
  // The recorded set keeps the source's schema version, snapshot, workgroup and copy index with a
  // piece count of 1. The cut-piece and piece-order fields are dropped.
  EXPECT_EQ(l.componentInstances[1], (Json{{"schemaVersion", 1},
                                           {"componentInstanceId", "new-2"},
                                           {"componentSnapshotId", "snap"},
                                           {"workgroupId", "g"},
                                           {"requiredPieceCount", 1},
                                           {"copyIndex", 1}}));

  const auto loose = repeat(l, "page", {2, 1, 0, 100}, [] { return std::string("never"); });
  for (const auto& p : loose) EXPECT_TRUE(p.source.is_null());
  EXPECT_EQ(l.componentInstances.size(), 2u);
}

// B's left side lies on A's right side at x 10 over y 2..8, so the shared edge is the overlap of
// the two sides. The far square touches nothing.
TEST(CommonEdges, TouchingSquaresShareOneEdge) {
  NestingLayout l({1000, 1000});
  l.addEntities({rect(0, 0, 10, 10)}, "A");
  l.addEntities({rect(10, 2, 20, 8)}, "B");
  l.addEntities({rect(50, 50, 60, 60)}, "far");
  const auto edges = commonEdges(l);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].a, "A");
  EXPECT_EQ(edges[0].b, "B");
  const double y0 = std::min(edges[0].edgeStart.y, edges[0].edgeEnd.y);
  const double y1 = std::max(edges[0].edgeStart.y, edges[0].edgeEnd.y);
  EXPECT_NEAR(edges[0].edgeStart.x, 10, 1e-12);
  EXPECT_NEAR(y0, 2, 1e-12);
  EXPECT_NEAR(y1, 8, 1e-12);
  // Zero, negative and NaN tolerances all give the positive-number refusal.
  for (double bad : {0.0, -1.0, double(NAN)})
    EXPECT_EQ(messageOf([&] { commonEdges(l, bad); }), "共边容差必须为正数");
}

}  // namespace
