/*
 * Tests NestingSession, which applies named actions to a NestingLayout through act, records undo
 * steps and reports whether the last action changed anything. The helpers build layouts by adding
 * a part with addEntities and moving it into place. A tray part is made by taking the newest part
 * off the sheet and pushing it onto the tray. Declared-pieces snapshots feed the add-component
 * action. The tests check several rules. A refused action leaves the snapshot, the history and
 * lastChanged untouched. Each real change pushes exactly one step holding the earlier snapshot,
 * and undo returns to it. An action that alters nothing records no step. The history keeps only
 * the newest steps. Other tests cover tray placement, re-nesting, sheet shrinking, component sets,
 * project import and restoring a corrupt snapshot.
 */
#include "sheetmetal/nesting/nesting_session.hpp"

#include <gtest/gtest.h>

#include <random>

#include "nest_fixtures.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::nesting {
namespace {

using test::messageOf;
using test::rect;

std::string rectDxf(double w, double h) { return sourceFormDxf({rect(0, 0, w, h)}); }

// A 1000 × 1000 sheet with `n` 100 × 50 parts in a row along the bottom.
NestingLayout rowOf(int n) {
  // Each 100 × 50 part is added at the origin and then moved i × 120 mm to the right. The parts,
  // part-1, part-2 and so on, end at x = 100, 220, 340 and so on, with 20 mm between neighbours.
  NestingLayout l({1000, 1000});
  for (int i = 0; i < n; ++i) l.move(l.addEntities({rect(0, 0, 100, 50)}).id, i * 120.0, 0);
  return l;
}

NestingPart& trayPart(NestingLayout& l, double w, double h) {
  // addEntities appends the new part to parts, so it is popped from there and moved to the tray.
  // Its id still follows the layout's numbering: after one sheet part it is part-2.
  NestingPart p = l.addEntities({rect(0, 0, w, h)});
  l.parts.pop_back();
  l.tray.push_back(p);
  return l.tray.back();
}

// Each piece is a 60 × 40 rectangle. The pieces are numbered p1, p2 and so on, and each appears
// perComponent times in every set.
Json snapshotFor(double thickness, const std::string& material, int pieces, int perComponent = 1) {
  Json list = Json::array();
  for (int i = 1; i <= pieces; ++i)
    list.push_back({{"id", "p" + std::to_string(i)},
                    {"label", "片" + std::to_string(i)},
                    {"dxf", rectDxf(60, 40)},
                    {"perComponent", perComponent}});
  return Json{{"schemaVersion", 2},        {"id", "snap-1"},
              {"componentKey", "box"},     {"label", "箱"},
              {"material", material},      {"thickness", thickness},
              {"inputUnit", "mm"},         {"parameters", Json::object()},
              {"kind", "declared-pieces"}, {"pieces", list}};
}

Json addComponentArgs(const Json& snapshot, int quantity) {
  Json ids = Json::array();
  // Instance ids run from set-1 to set-quantity. The group is g1, and nesting tries rotation 0
  // only, so placement is predictable.
  for (int i = 1; i <= quantity; ++i) ids.push_back("set-" + std::to_string(i));
  return {{"snapshot", snapshot},
          {"quantity", quantity},
          {"groupId", "g1"},
          {"instanceIds", ids},
          {"nestOptions", {{"rotations", {0}}}}};
}

// A layout holding 1.5 mm galvanized parts on a 1000 × 1000 sheet.
NestingLayout galvanized() {
  NestingLayout l = rowOf(2);
  // The parts carry material galvanized and a thickness of 1.5 mm, which the add-component
  // refusals compare against.
  for (auto& p : l.parts) p.material = "galvanized", p.thickness = 1.5;
  return l;
}

TEST(NestingSession, RefusalsLeaveLayoutFlagsAndHistoryAsTheyWere) {
  struct Case {
    const char* type;
    Json args;
    std::string message;
  };
  // part-1 moved by 150 would cover part-2 at 120–220, so the refusal names part-2. A move of 990
  // runs past the 1000 mm sheet. The add-component cases are refused for thickness 2.0 against
  // 1.5, for material 304 against galvanized, and for 51 sets.
  const std::vector<Case> cases{
      {"move", {{"id", "part-1"}, {"dx", 150}, {"dy", 0}}, "与 part-2 重叠"},
      {"move", {{"id", "nope"}, {"dx", 0}, {"dy", 0}}, "零件不存在：nope"},
      {"move", {{"id", "part-1"}, {"dx", 990}, {"dy", 0}}, "超出板界（材料规格 1000×1000 mm）"},
      {"rotate", {{"id", "part-9"}, {"angle", 90}}, "请先选择板上的构件"},
      {"share-edges", {{"ids", {"part-1"}}}, "请先框选至少两个零件"},
      {"cut-order", {{"order", {"part-1", ""}}}, "切割顺序必须是零件编号列表"},
      {"cut-order", {{"order", "part-1"}}, "切割顺序必须是零件编号列表"},
      {"delete", {{"id", "nope"}}, "请先选择要删除的构件"},
      {"duplicate", {{"id", "part-9"}}, "请先选择要复制的构件"},
      {"delete-component", {{"id", "part-1"}}, "所选图形没有完整构件来源，请逐片删除"},
      {"auto", {{"stock", {{"width", 0}, {"height", 100}}}}, "请先填写材料规格：板材宽和高都要大于 0"},
      {"auto", {{"options", {{"rotations", "x"}}}}, ROTATIONS_INVALID},
      {"add-dxf", {{"text", rectDxf(10, 10)}, {"count", 51}}, "每次添加数量须为 1 至 50 件"},
      {"add-dxf", {{"text", rectDxf(10, 10)}, {"count", 0.5}}, "每次添加数量须为 1 至 50 件"},
      {"add-dxf", {{"text", rectDxf(10, 10)}, {"layerMap", {"CUT"}}}, "请确认DXF图层用途"},
      // A drawing whose contour crosses itself or encloses nothing, named by the drawing's own layer.
      {"add-dxf",
       {{"text", sourceFormDxf({test::polyline({{20, 0}, {30, 10}, {30, 0}, {20, 10}}, true, "OUTER")})},
        {"layerMap", {{"OUTER", "CUT"}}}},
       "切割要求无自交的闭合轮廓：图层 OUTER 的轮廓在 (25, 5) mm 处自交"},
      {"add-dxf",
       {{"text", sourceFormDxf({rect(0, 0, 10, 10), test::line(3, 4, 3, 4, "DOTS")})},
        {"layerMap", {{"CUT", "CUT"}, {"DOTS", "CUT"}}}},
       "切割要求无自交的闭合轮廓：图层 DOTS 的轮廓在 (3, 4) mm 处没有围成面积"},
      {"add-dxf",
       {{"text", sourceFormDxf({test::circle(7, 8, 0.0004)})}},
       "切割要求无自交的闭合轮廓：图层 CUT 的轮廓在 (7, 8) mm 处没有围成面积"},
      // The gap is refused only inside the re-nest, after the part was added.
      {"add-dxf", {{"text", rectDxf(10, 10)}, {"nestOptions", {{"gap", -1}}}}, GAP_INVALID},
      {"add-component", addComponentArgs(snapshotFor(2.0, "galvanized", 1), 1),
       "板厚与现有构件不同，不能放在同一张板上"},
      {"add-component", addComponentArgs(snapshotFor(1.5, "304", 1), 1),
       "材质与现有构件不同，不能放在同一张板上"},
      {"add-component", addComponentArgs(snapshotFor(1.5, "galvanized", 1), 51),
       "每次添加数量须为 1 至 50 套"},
      {"tray-place", {{"id", "part-1"}}, "待放组件已不存在"},
      {"stock", {{"stock", {{"width", 100}, {"height", -1}}}}, "板材宽和高都要大于 0（材料规格）"},
      {"gap", {{"gap", -0.5}}, "零件间距必须是非负毫米数值"},
      {"gap", {{"gap", "3"}}, "零件间距必须是非负毫米数值"},
      {"import-project", {{"layout", nullptr}}, "排版工程数据无效"},
      {"fly", Json::object(), "未知排版动作：fly"},
  };
  for (const auto& c : cases) {
    NestingLayout l = galvanized();
    NestingSession s(l, {{"tag-a"}, false, true});
    // The snapshot text taken here must come back unchanged even for the gap case, which fails
    // only after the part has already been added. Refusals therefore undo any work done before the
    // throw.
    const std::string before = s.snapshot();
    EXPECT_EQ(messageOf([&] { s.act(c.type, c.args); }), c.message) << c.type << " " << c.args.dump();
    EXPECT_EQ(s.snapshot(), before) << c.type;
    EXPECT_TRUE(s.history.empty()) << c.type;
    EXPECT_FALSE(s.lastChanged()) << c.type;
  }
}

// An edit of a part's pose answers the part as it stands, without its
// geometry: a drawing brought in whole is one part of tens of megabytes.
TEST(NestingSession, PoseEditsAnswerThePartWithoutItsEntities) {
  // Each case edits only part-1's pose: a move, a rotation or a mirror.
  const std::vector<std::pair<const char*, Json>> cases{
      {"move", {{"id", "part-1"}, {"dx", 0}, {"dy", 300}}},
      {"rotate", {{"id", "part-1"}, {"angle", 90}}},
      {"mirror", {{"id", "part-1"}, {"axis", "x"}}},
  };
  for (const auto& [type, args] : cases) {
    NestingLayout l = galvanized();
    NestingSession s(l, {{}, false, true});
    const Json answer = s.act(type, args);
    const NestingPart* part = l.part("part-1");
    ASSERT_NE(part, nullptr) << type;
    // The answer leaves out the entities but still carries the id, the material and the transform
    // that the layout now holds for the part.
    EXPECT_FALSE(answer.contains("entities")) << type;
    EXPECT_EQ(answer["id"], "part-1") << type;
    EXPECT_EQ(answer["transform"], Json(part->transform)) << type;
    EXPECT_EQ(answer["material"], "galvanized") << type;
  }
}

TEST(NestingSession, EachChangeTakesOneStepThatUndoBringsBack) {
  struct Case {
    const char* type;
    Json args;
    Json answer;  // null: not checked
  };
  // add-dxf returns the new ids part-3 and part-4, which follow the existing two parts. Narrowing
  // the stock to 200 returns 1, because part-2 spans 120–220 and is swept off the sheet.
  // share-edges answers 2 for the two parts it joined.
  const std::vector<Case> cases{
      {"move", {{"id", "part-1"}, {"dx", 0}, {"dy", 300}}, nullptr},
      {"cut-order", {{"order", {"part-2", "part-1"}}}, nullptr},
      {"delete", {{"id", "part-2"}}, nullptr},
      {"auto", {{"stock", {{"width", 500}, {"height", 400}}}, {"options", {{"rotations", {0}}}}}, nullptr},
      {"add-dxf", {{"text", rectDxf(30, 30)}, {"count", 2}, {"label", "法兰"}}, Json{"part-3", "part-4"}},
      {"add-component", addComponentArgs(snapshotFor(1.5, "galvanized", 2), 2), nullptr},
      {"stock", {{"stock", {{"width", 200}, {"height", 1000}}}}, 1},
      {"gap", {{"gap", 2.5}}, nullptr},
      {"common-edge", {{"enabled", true}}, nullptr},
      {"machine", {{"machine", {{"material", "galvanized"}}}}, nullptr},
      {"rotate", {{"id", "part-1"}, {"angle", 90}}, nullptr},
      {"mirror", {{"id", "part-2"}, {"axis", "y"}}, nullptr},
      {"share-edges", {{"ids", {"part-1", "part-2"}}}, 2},
      {"duplicate", {{"id", "part-1"}}, nullptr},
      {"split", {{"id", "part-1"}, {"line", {{"x", 30}, {"y", 0}, {"angle", 90}}}}, nullptr},
      {"batch", {{"id", "part-2"}, {"options", {{"count", 2}, {"stepY", 100}}}}, nullptr},
  };
  for (const auto& c : cases) {
    NestingLayout l = galvanized();
    NestingSession s(l, {{}, false, true});
    const std::string before = s.snapshot();
    const Json answer = s.act(c.type, c.args);
    if (!c.answer.is_null()) EXPECT_EQ(answer, c.answer) << c.type;
    EXPECT_TRUE(s.lastChanged()) << c.type;
    ASSERT_EQ(s.history.size(), 1u) << c.type;
    // The single history step holds the snapshot from before the act, which is the state undo
    // returns to.
    EXPECT_EQ(stepText(s.history.front()), before) << c.type;
    EXPECT_NE(s.snapshot(), before) << c.type;
    EXPECT_TRUE(s.undo()) << c.type;
    EXPECT_EQ(s.snapshot(), before) << c.type;
    // A second undo finds the history empty and returns false.
    EXPECT_FALSE(s.undo()) << c.type;
  }
}

TEST(NestingSession, ChangesThatAlterNothingTakeNoStep) {
  NestingLayout l = rowOf(2);
  // The cut order is set before the session starts, so setting the same order again changes
  // nothing.
  l.setCutOrder(Json{"part-1"});
  NestingSession s(l);
  // Each value equals the current state. -0.0 compares equal to 0, an enabled flag other than true
  // leaves common edge off, and a stock of 1000 × 1000 is the sheet's existing size.
  const std::vector<std::pair<const char*, Json>> same{
      {"common-edge", {{"enabled", false}}},
      {"common-edge", {{"enabled", "yes"}}},  // only true switches it on
      {"gap", {{"gap", 0}}},
      {"gap", {{"gap", -0.0}}},
      {"machine", Json::object()},
      {"cut-order", {{"order", {"part-1"}}}},
      {"move", {{"id", "part-1"}, {"dx", -0.0}, {"dy", 0}}},
      {"stock", {{"stock", {{"width", 1000}, {"height", 1000}}}}},
  };
  for (const auto& [type, args] : same) {
    s.act(type, args);
    EXPECT_FALSE(s.lastChanged()) << type << " " << args.dump();
  }
  EXPECT_TRUE(s.history.empty());
}

TEST(NestingSession, KeepsTheNewestFiftySteps) {
  NestingLayout l = rowOf(1);
  NestingSession s(l);
  // The 51 changes set the gap to 1 through 51. The step saved by the first change (gap 0) is
  // dropped, so after 50 undos the gap rests at 1.
  for (int i = 1; i <= 51; ++i) s.act("gap", {{"gap", i}});
  EXPECT_EQ(s.history.size(), MAX_UNDO_STEPS);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(s.undo()) << i;
  EXPECT_FALSE(s.undo());
  EXPECT_EQ(l.gap, 1) << "the first change cannot be undone";
}

TEST(NestingSession, RandomActionSequencesUndoToTheStart) {
  const std::string dxf = rectDxf(90, 60);
  for (unsigned seed = 1; seed <= 6; ++seed) {
    // Fixed seeds make each random sequence repeat exactly from run to run.
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    NestingLayout l = rowOf(3);
    trayPart(l, 40, 40);
    NestingSession s(l, {{"draft-a"}, false, false});
    // Both the serialized project and the session snapshot are compared at the end, so undo must
    // restore the layout and the flags.
    const std::string startText = serializeProject(l), startSnapshot = s.snapshot();
    int steps = 0;
    for (int i = 0; i < 40; ++i) {
      auto anyId = [&] {
        // One pick in four draws from the tray when it has parts. An empty list yields "none",
        // which the id-based actions refuse.
        const auto& from = (pick(4) == 0 && !l.tray.empty()) ? l.tray : l.parts;
        return from.empty() ? std::string("none")
                            : from[static_cast<size_t>(pick(static_cast<int>(from.size())))].id;
      };
      const std::vector<std::pair<std::string, Json>> menu{
          {"move", {{"id", anyId()}, {"dx", pick(900)}, {"dy", pick(900)}}},
          {"delete", {{"id", anyId()}}},
          {"add-dxf", {{"text", dxf}, {"count", 1 + pick(2)}}},
          {"gap", {{"gap", pick(3)}}},
          {"stock", {{"stock", {{"width", 300 + pick(800)}, {"height", 300 + pick(800)}}}}},
          {"common-edge", {{"enabled", pick(2) == 0}}},
          {"cut-order", {{"order", pick(2) ? Json(nullptr) : Json{anyId()}}}},
          // Lanes side by side: the layout is the same on any thread count.
          {"auto", {{"options", {{"rotations", {0, 90}}, {"threads", 4}}}}},
          {"tray-place", {{"id", anyId()}, {"nestOptions", {{"rotations", {0}}, {"threads", 4}}}}},
          {"machine", {{"machine", pick(2) ? Json(nullptr) : Json{{"kerf", pick(3)}}}}},
      };
      const auto& [type, args] = menu[static_cast<size_t>(pick(static_cast<int>(menu.size())))];
      // Refusals are expected here, and a thrown action must never count as a change.
      try {
        s.act(type, args);
        // Only changes are counted. With 40 actions the 50-step cap is never reached, so the
        // history length must equal this count.
        steps += s.lastChanged();
      } catch (const std::exception&) {
        EXPECT_FALSE(s.lastChanged());
      }
    }
    EXPECT_EQ(static_cast<int>(s.history.size()), steps) << "seed " << seed;
    while (s.undo()) {
    }
    EXPECT_EQ(serializeProject(l), startText) << "seed " << seed;
    EXPECT_EQ(s.snapshot(), startSnapshot) << "seed " << seed;
  }
}

TEST(NestingSession, TrayPlacementNestsThePartFirstAndKeepsTheOthersWaiting) {
  NestingLayout l({100, 100});
  // One 100 × 100 part fills the whole sheet.
  l.addEntities({rect(0, 0, 100, 100)});
  trayPart(l, 150, 150);  // part-2: never fits
  trayPart(l, 10, 10);    // part-3: held aside
  NestingSession s(l);
  // part-2 cannot fit, so the answer is false. It stays in the tray ahead of part-3, and part-1
  // stays on the sheet. autoRan shows that placing ran a nest.
  EXPECT_EQ(s.act("tray-place", {{"id", "part-2"}, {"nestOptions", {{"rotations", {0}}}}}), false);
  ASSERT_EQ(l.parts.size(), 1u);
  EXPECT_EQ(l.parts[0].id, "part-1");
  ASSERT_EQ(l.tray.size(), 2u);
  EXPECT_EQ(l.tray[0].id, "part-2");
  EXPECT_EQ(l.tray[1].id, "part-3");
  EXPECT_TRUE(s.flags.autoRan);

  NestingLayout open({100, 100});
  trayPart(open, 50, 50);
  trayPart(open, 60, 60);
  NestingSession t(open);
  // On an empty sheet, part-2 (60 × 60) is placed and the answer is true. part-1 keeps waiting in
  // the tray even though it would fit next to part-2.
  EXPECT_EQ(t.act("tray-place", {{"id", "part-2"}, {"nestOptions", {{"rotations", {0}}}}}), true);
  ASSERT_EQ(open.tray.size(), 1u);
  EXPECT_EQ(open.tray[0].id, "part-1");
}

TEST(NestingSession, ReNestingTakesTheTrayAlongAndParksLeftoversInSheetOrder) {
  NestingLayout l({100, 100});
  trayPart(l, 90, 90);
  NestingSession s(l);
  // The two new 80 × 80 parts are nested together with the 90 × 90 tray part. Only one of the
  // three fits on the 100 × 100 sheet.
  const Json r =
      s.act("add-dxf", {{"text", rectDxf(80, 80)}, {"count", 2}, {"nestOptions", {{"rotations", {0}}}}});
  EXPECT_EQ(r, (Json{"part-2", "part-3"}));
  EXPECT_EQ(l.parts.size(), 1u);
  ASSERT_EQ(l.tray.size(), 2u);
  EXPECT_TRUE(s.flags.autoRan);
  // The tray joins after the sheet's parts, so the leftovers keep that order.
  std::vector<std::string> order{"part-2", "part-3", "part-1"};
  // Whichever part took the sheet is removed from the order. The other two must be in the tray in
  // that order.
  order.erase(std::find(order.begin(), order.end(), l.parts[0].id));
  EXPECT_EQ(l.tray[0].id, order[0]);
  EXPECT_EQ(l.tray[1].id, order[1]);

  const Json nested = s.act("auto", {{"options", {{"rotations", {0}}}}});
  // A later auto nest reports one part placed and the other two unplaced.
  EXPECT_EQ(nested["placed"], 1);
  EXPECT_EQ(nested["unplaced"].size(), 2u);
}

TEST(NestingSession, ShrinkingTheSheetSweepsOutsideParts) {
  NestingLayout l = rowOf(5);  // parts end at x 100, 220, 340, 460, 580
  NestingSession s(l, {{}, false, true});
  // part-3 ends at 340, inside a width of 340.0005, while part-4 and part-5 lie outside. Those two
  // go to the tray in sheet order and the answer is 2. autoRan stays false, so shrinking the sheet
  // does not re-nest.
  EXPECT_EQ(s.act("stock", {{"stock", {{"width", 340.0005}, {"height", 1000}}}}), 2);
  EXPECT_EQ(l.parts.size(), 3u);
  EXPECT_EQ(l.tray[0].id, "part-4");
  EXPECT_EQ(l.tray[1].id, "part-5");
  EXPECT_FALSE(s.flags.autoRan);
}

TEST(NestingSession, ComponentSetsAreAddedRegisteredAndDeletedWhole) {
  NestingLayout l({130, 60});
  NestingSession s(l);
  // 2 sets × 2 pieces gives 4 ids. Only two 60 × 40 pieces fit the 130 × 60 sheet side by side
  // (120 ≤ 130), so the other two wait in the tray.
  const Json ids = s.act("add-component", addComponentArgs(snapshotFor(1.5, "galvanized", 2), 2));
  ASSERT_EQ(ids.size(), 4u);
  ASSERT_EQ(l.componentInstances.size(), 2u);
  EXPECT_EQ(l.componentInstances[1]["componentInstanceId"], "set-2");
  EXPECT_EQ(l.componentInstances[1]["requiredPieceCount"], 2);
  EXPECT_EQ(l.parts.size() + l.tray.size(), 4u);
  ASSERT_EQ(l.tray.size(), 2u) << "a 130 × 60 sheet holds two 60 × 40 pieces";
  EXPECT_EQ(l.parts[0].label, "箱 · 片1");

  const std::string waiting = l.tray.back().id;
  // Deleting through one waiting piece removes its whole set: both of its pieces and its instance
  // record. The test does not assume which set that is.
  EXPECT_EQ(s.act("delete-component", {{"id", waiting}}), 2);
  EXPECT_EQ(l.parts.size() + l.tray.size(), 2u);
  ASSERT_EQ(l.componentInstances.size(), 1u);
  const Json gone = l.componentInstances[0]["componentInstanceId"] == "set-1" ? "set-2" : "set-1";
  for (const auto* list : {&l.parts, &l.tray})
    for (const auto& p : *list) EXPECT_NE(p.source["componentInstanceId"], gone);
}

TEST(NestingSession, ImportBringsTheProjectAndItsCutOrder) {
  NestingLayout project({300, 300});
  project.addEntities({rect(0, 0, 50, 50)});
  // Moved to x = 400 on a 300 mm sheet, this part lies outside the sheet and is expected to go to
  // the tray on import.
  project.move(project.addEntities({rect(0, 0, 50, 50)}).id, 400, 0);  // outside: swept
  project.setCutOrder(Json{"part-2", "part-1"});
  project.gap = 3;
  NestingLayout l = rowOf(2);
  NestingSession s(l);
  // The resolver turns the reference "p" into the project layout and any other reference into
  // nullptr.
  const LayoutResolver resolve = [&](const Json& ref) { return ref == "p" ? &project : nullptr; };
  // The import copies the cut order and the gap, sweeps the outside part to the tray and sets both
  // flags. A single undo brings back the two-part row and clears projectImported.
  s.act("import-project", {{"layout", "p"}}, resolve);
  EXPECT_EQ(l.cutOrder, (std::vector<std::string>{"part-2", "part-1"}));
  EXPECT_EQ(l.parts.size(), 1u);
  EXPECT_EQ(l.tray.size(), 1u);
  EXPECT_EQ(l.gap, 3);
  EXPECT_TRUE(s.flags.autoRan);
  EXPECT_TRUE(s.flags.projectImported);
  EXPECT_TRUE(s.undo());
  EXPECT_EQ(l.parts.size(), 2u);
  EXPECT_FALSE(s.flags.projectImported);
}

TEST(NestingSession, ACorruptUndoTextIsRefusedAndChangesNothing) {
  NestingLayout l = rowOf(1);
  NestingSession s(l);
  const std::string before = s.snapshot();
  // Truncated JSON is refused with SNAPSHOT_INVALID, and the session snapshot stays as it was.
  EXPECT_EQ(messageOf([&] { s.restore(std::string("{\"parts\": 5")); }), SNAPSHOT_INVALID);
  EXPECT_EQ(s.snapshot(), before);
}

}  // namespace
}  // namespace sm::nesting
