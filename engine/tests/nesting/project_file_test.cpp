/*
 * Tests the project file round trip: serializeProject writes a NestingLayout as JSON text with a
 * fixed key order and layout, and deserializeProject reads it back, checking in steps and throwing
 * a message that the tests read through messageOf. richLayout builds a layout that uses most
 * fields: a bulged polyline, arcs across the 0° seam, a part in the tray, component instances and
 * a cut order holding an unknown id, so one round trip covers them all. Other tests cover the
 * layout's editing calls, limits on hostile input, how far the stored DXF text may differ from the
 * entities, and the escaped pieces that must join back into the whole text.
 */
#include "sheetmetal/machine/project_file.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "../sheet/dxf_test_files.hpp"
#include "nest_fixtures.hpp"
#include "sheetmetal/nesting/js_json.hpp"
#include "sheetmetal/nesting/part_dxf.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;

// Reuses the circle's centre and radius, then makes it an ARC with start and end angles and a
// direction.
sm::sheet::SheetEntity arc(double cx, double cy, double r, double a0, double a1, bool cw) {
  sm::sheet::SheetEntity e = circle(cx, cy, r);
  e.type = "ARC";
  e.a0 = a0, e.a1 = a1, e.clockwise = cw;
  return e;
}

NestingLayout richLayout() {
  // A 1500 by 3000 sheet.
  NestingLayout l({1500, 3000});
  l.gap = 2.5;
  l.machine = Json{{"name", "plasma"}, {"kerf", 1.2}};
  auto bulged = polyline({{0, 0}, {100, 0}, {100, 50}, {0, 50}});
  // A bulge of tan(θ/4) makes an arc segment: 0.41421… gives a 90° arc, and the negative value
  // bends the other way.
  bulged.bulges = {0, 0.4142135623730951, 0, -0.25};
  // 0.1 + 0.2 is 0.30000000000000004 as a double. The writer must keep those digits, as checked
  // against the written text.
  auto& a = l.addEntities({bulged, circle(50, 25, 10), line(0.1 + 0.2, 0, 30, 40, "BEND")});
  // The quote and newline in the label test escaping in the written text.
  a.label = "侧板 \"A\"\n";
  a.material = "Q235";
  a.thickness = 1.5;
  // pieceOrdinal 1 of requiredPieceCount 3; a later case raises it to 4 and the read is refused.
  a.source = Json{{"workgroupId", ""},
                  {"componentSnapshotId", "snap-1"},
                  {"componentInstanceId", "inst-1"},
                  {"cutPieceId", "p1"},
                  {"copyIndex", 1},
                  {"pieceCopyIndex", 2},
                  {"pieceOrdinal", 1},
                  {"requiredPieceCount", 3}};
  // Two arcs across the 0° seam, 350→10 counterclockwise and 10→350 clockwise, plus a square, as
  // part-2.
  l.addEntities({arc(0, 0, 40, 350, 10, false), arc(0, 0, 40, 10, 350, true), rect(-50, -50, 50, 50)});
  // An angle that is not a right angle, a mirror, and a dx of 1e-7 that must be written as "1e-7".
  l.apply("part-1", Json{{"angle", 33.3}, {"mirrorX", true}, {"dx", 400}, {"dy", 123.456}});
  l.apply("part-2", Json{{"mirrorY", true}, {"dx", 1e-7}});
  // A third part, part-3, is moved into the tray so the tray list is written too.
  l.addEntities({rect(0, 0, 10, 10)});
  l.tray.push_back(l.parts.back());
  l.parts.pop_back();
  // This instance carries the same snapshot and instance ids as part-1's source.
  l.componentInstances.push_back(Json{{"copyIndex", 1},
                                      {"requiredPieceCount", 2},
                                      {"workgroupId", "w"},
                                      {"componentSnapshotId", "snap-1"},
                                      {"componentInstanceId", "inst-1"}});
  // "ghost" names no part and is still written and read back as given.
  l.setCutOrder(Json{"part-2", "part-1", "ghost"});
  return l;
}

TEST(ProjectFile, WriteReadWriteGivesTheSameText) {
  const std::string text = serializeProject(richLayout());
  const NestingLayout back = deserializeProject(text);
  EXPECT_EQ(serializeProject(back), text);
  ASSERT_EQ(back.parts.size(), 2u);
  ASSERT_EQ(back.tray.size(), 1u);
  EXPECT_EQ(back.tray[0].id, "part-3");
  EXPECT_EQ(back.parts[0].transform.angle, 33.3);
  EXPECT_TRUE(back.parts[0].transform.mirrorX);
  EXPECT_EQ(*back.cutOrder, (std::vector<std::string>{"part-2", "part-1", "ghost"}));
  EXPECT_EQ(back.machine["kerf"], 1.2);
  // Key order and layout of the text are the page's JSON.stringify(x, null, 2).
  const std::string head =
      "{\n  \"format\": \"zederaveda-nesting\",\n  \"version\": 2,\n  \"unit\": \"mm\",\n  \"stock\": {\n"
      "    \"width\": 1500,\n    \"height\": 3000\n  },\n  \"machine\": {\n";
  // The start of the text is compared byte for byte to pin key order and indentation.
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("\"label\": \"侧板 \\\"A\\\"\\n\""), std::string::npos);
  EXPECT_NE(text.find("\"x\": 0.30000000000000004"), std::string::npos);
  EXPECT_NE(text.find("\"dx\": 1e-7"), std::string::npos);
}

TEST(ProjectFile, NewLayoutWritesDefaultsAndIsRefusedForItsMissingSheet) {
  // A default layout writes a 0 by 0 sheet, and reading that text back is refused for its sheet
  // size.
  const std::string text = serializeProject(NestingLayout());
  EXPECT_EQ(
      text,
      "{\n  \"format\": \"zederaveda-nesting\",\n  \"version\": 2,\n  \"unit\": \"mm\",\n  \"stock\": {\n"
      "    \"width\": 0,\n    \"height\": 0\n  },\n  \"machine\": null,\n  \"commonEdge\": false,\n"
      "  \"gap\": 0,\n  \"componentInstances\": [],\n  \"parts\": [],\n  \"tray\": []\n}");
  EXPECT_EQ(messageOf([&] { deserializeProject(text); }), "排版工程板材尺寸无效");
}

// Replaces the first match only. A pattern missing from the text fails here and returns the text
// unchanged, so the case also fails on its message.
std::string mutate(const std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

// Each case breaks one thing in a valid file, so the message shows which step refused it.
TEST(ProjectFile, EachRefusalAtItsStep) {
  const std::string good = serializeProject(richLayout());
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"{", "排版工程不是有效JSON"},
      {good + "x", "排版工程不是有效JSON"},
      {mutate(good, "\"version\": 2", "\"version\": 3"), "不支持的排版工程格式或版本"},
      {mutate(good, "\"unit\": \"mm\"", "\"unit\": \"cm\""), "不支持的排版工程格式或版本"},
      {mutate(good, "\"tray\": [", "\"tray\": {\"a\":[1]}, \"x\": ["), "排版工程待放组件格式无效"},
      {mutate(good, "\"componentInstances\": [", "\"componentInstances\": 1, \"x\": ["),
       "排版工程构件实例格式无效"},
      {mutate(good, "\"machine\"", "\"machinery\""), "排版工程设备设置缺失"},
      {mutate(good, "\"width\": 1500", "\"width\": 1e400"), "排版工程板材尺寸无效"},
      {mutate(good, "\"width\": 1500", "\"width\": -1"), "排版工程板材尺寸无效"},
      {mutate(good, "\"commonEdge\": false", "\"commonEdge\": 0"), "排版工程共边设置无效"},
      {mutate(good, "\"gap\": 2.5", "\"gap\": -2.5"), "排版工程零件间距无效"},
      {mutate(good, "\"cutOrder\": [", "\"cutOrder\": [\"\","), "切割顺序必须是零件编号列表"},
      {mutate(good, "\"cutOrder\": [", "\"cutOrder\": 5, \"y\": ["), "排版工程切割顺序无效"},
      {mutate(good, "\"machine\": {", "\"machine\": 5, \"m\": {"), "设备配置必须为对象"},
      {mutate(good, "\"machineType\": \"plasma\"", "\"machineType\": \"water\""), "设备类型无效"},
      {mutate(good, "\"kerf\": 1.2", "\"kerf\": \"1.2\""), "割缝必须为非负数"},
      {mutate(good, "\"requiredPieceCount\": 2", "\"requiredPieceCount\": 2.5"), "排版工程构件实例无效"},
      {mutate(good, "\"componentInstances\": [",
              "\"componentInstances\": [{\"componentInstanceId\": \"inst-1\", "
              "\"componentSnapshotId\": \"s\", \"workgroupId\": \"\", "
              "\"requiredPieceCount\": 1, \"copyIndex\": 1},"),
       "排版工程构件实例重复"},
      {mutate(good, "\"dxf\": \"", "\"dxf-old\": \""), "排版工程零件数据无效"},
      {mutate(good, "\"mirrorY\": false,\n        \"dx\": 400", "\"dx\": 400"), "排版工程变换数据不完整"},
      {mutate(good, "\"pieceOrdinal\": 1", "\"pieceOrdinal\": 4"), "排版工程构件来源无效"},
      {mutate(good, "\"type\": \"CIRCLE\"", "\"type\": \"ELLIPSE\""), "排版工程几何实体无效"},
      {mutate(good, "\"closed\": true", "\"closed\": 1"), "排版工程多段线无效"},
      {mutate(good, "\"r\": 10", "\"r\": 0"), "排版工程圆弧无效"},
      {mutate(good, "\"clockwise\": false", "\"clockwise\": null"), "排版工程圆弧角度无效"},
      {mutate(good, "\"x\": 0.30000000000000004", "\"x\": 0.3000001"), "排版工程原始实体与DXF不一致"},
      {mutate(good, "\"layer\": \"BEND\"", "\"layer\": \"BENT\""), "排版工程原始实体与DXF不一致"},
      {mutate(good, "\"id\": \"part-3\"", "\"id\": \"part-1\""), "零件编号为空或重复"},
      {mutate(good, "\"id\": \"part-2\"", "\"id\": \" \""), "零件编号为空或重复"},
      {mutate(good, "\"angle\": 33.3", "\"angle\": \"33.3\""), "变换参数必须为有限数字"},
      {mutate(good, "\"mirrorX\": true", "\"mirrorX\": 1"), "镜像参数必须为布尔值"},
      {mutate(good, "\"dx\": 400", "\"dx\": 1e400"), "变换参数必须为有限数字"},
  };
  // Each read must fail with exactly the message of its case.
  for (const auto& c : cases)
    EXPECT_EQ(messageOf([&] { deserializeProject(c.text); }), c.message) << c.message;
}

// The stored copy drops the unknown "note", fills in defaults such as material, speed and
// fileExtension, and reorders customProfile to name, header, on, off, end.
TEST(ProjectFile, MachineSettingsAreStoredAsTheirValidatedCopy) {
  NestingLayout l = richLayout();
  l.machine = Json{
      {"machineType", "laser"},
      {"kerf", 0.2},
      {"note", "dropped"},
      {"postprocessor", "laser-custom"},
      {"customProfile", {{"end", "M30"}, {"off", "M5"}, {"on", "M3"}, {"header", {"M7"}}, {"name", "x"}}}};
  const std::string text = serializeProject(l);
  const std::string machine =
      "  \"machine\": {\n    \"machineType\": \"laser\",\n    \"material\": \"galvanized\",\n"
      "    \"thickness\": 1,\n    \"kerf\": 0.2,\n    \"speed\": 1200,\n    \"postprocessor\": "
      "\"laser-custom\",\n"
      "    \"fileExtension\": \"txt\",\n    \"openPathPolicy\": \"reject\",\n    \"customProfile\": {\n"
      "      \"name\": \"x\",\n      \"header\": [\n        \"M7\"\n      ],\n      \"on\": \"M3\",\n"
      "      \"off\": \"M5\",\n      \"end\": \"M30\"\n    }\n  },\n";
  EXPECT_NE(text.find(machine), std::string::npos) << text.substr(0, 700);
  EXPECT_EQ(serializeProject(deserializeProject(text)), text);
  // Settings that no longer validate are refused on writing too, not written as they are.
  l.machine = Json{{"kerf", -1}};
  // Writing is refused with the same message a read would give.
  EXPECT_EQ(messageOf([&] { serializeProject(l); }), "割缝必须为非负数");
}

TEST(ProjectFile, JavaScriptReadingRules) {
  std::string text = serializeProject(richLayout());
  // A repeated key: the last value wins.
  EXPECT_EQ(deserializeProject(mutate(text, "\"gap\": 2.5", "\"gap\": -1, \"gap\": 3.0")).gap, 3);
  // Whole numbers written with a fraction are still whole.
  EXPECT_NO_THROW(
      deserializeProject(mutate(text, "\"requiredPieceCount\": 2", "\"requiredPieceCount\": 2.0")));
  // Labels are cut at 180 UTF-16 units without splitting a surrogate pair.
  std::string label(179, 'a');
  // 179 'a's plus an emoji of two UTF-16 units makes 181. A cut at 180 would split the pair, so
  // the emoji is dropped and 179 units remain.
  label += "😀";
  NestingLayout l =
      deserializeProject(mutate(text, "\"label\": \"侧板 \\\"A\\\"\\n\"", "\"label\": \"" + label + "\""));
  EXPECT_EQ(*l.parts[0].label, std::string(179, 'a'));
  // The first emoji takes units 1 and 2; the second would need units 3 and 4, so only the first
  // fits within 3.
  EXPECT_EQ(utf16Prefix("😀😀", 3), "😀");
  // A thickness of 0 is not copied.
  EXPECT_FALSE(deserializeProject(mutate(text, "\"thickness\": 1.5", "\"thickness\": 0")).parts[0].thickness);
}

// The entities array is cut out, so they must be rebuilt from the stored DXF: the square becomes
// four LINE entities.
TEST(ProjectFile, PartWithoutEntitiesIsReadFromItsDxf) {
  NestingLayout l({100, 100});
  l.addEntities({rect(0, 0, 10, 10)});
  std::string text = serializeProject(l);
  // This relies on "entities" coming before "dxf" in the written part.
  const size_t a = text.find("      \"entities\": [");
  const size_t b = text.find("      \"dxf\"");
  text = text.substr(0, a) + text.substr(b);
  const NestingLayout back = deserializeProject(text);
  ASSERT_EQ(back.parts[0].entities->size(), 4u);
  EXPECT_EQ((*back.parts[0].entities)[0].type, "LINE");
}

TEST(ProjectFile, HostileFilesAreRefusedWithASentence) {
  // 100000 nested arrays.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(messageOf([&] { deserializeProject(deep); }), PROJECT_TOO_DEEP);
  // One byte over the size limit.
  EXPECT_EQ(messageOf([&] { deserializeProject(std::string(MAX_PROJECT_BYTES + 1, ' ')); }),
            PROJECT_TOO_LARGE);
  std::string many =
      "{\"format\":\"zederaveda-nesting\",\"version\":2,\"unit\":\"mm\",\"machine\":null,\"parts\":[";
  // 20000 empty part objects hit the part-count limit before any part's content is checked.
  for (int i = 0; i < 20000; ++i) many += (i ? ",{}" : "{}");
  many += "]}";
  EXPECT_EQ(messageOf([&] { deserializeProject(many); }), PROJECT_TOO_MANY_PARTS);
  std::string values = "[";
  // i runs from 0 to MAX_PROJECT_VALUES inclusive, plus the final 0: two values more than the
  // limit.
  for (size_t i = 0; i <= MAX_PROJECT_VALUES; ++i) values += "0,";
  values += "0]";
  EXPECT_EQ(messageOf([&] { deserializeProject(values); }), PROJECT_TOO_MANY_VALUES);
  const std::string good = serializeProject(richLayout());
  // A stray 0xFF byte, an overlong two-byte form, an encoded surrogate and a cut-off three-byte
  // sequence.
  for (const std::string bad : {"\xFF", "\xC0\xAF", "\xED\xA0\x80", "\xE4\xB8"})
    EXPECT_EQ(messageOf([&] { deserializeProject(mutate(good, "Q235", "Q2" + bad)); }), PROJECT_NOT_UTF8);
  // An escaped lone surrogate is JSON the page writes; it is read, not refused.
  EXPECT_EQ(*deserializeProject(mutate(good, "Q235", "Q\\ud800")).parts[0].material, "Q\xED\xA0\x80");
  // A 10 MB label is simply cut.
  NestingLayout l({100, 100});
  // 10 << 20 is 10485760 characters, and the read keeps 180 of them.
  l.addEntities({rect(0, 0, 10, 10)}).label = std::string(10 << 20, 'x');
  EXPECT_EQ(deserializeProject(serializeProject(l)).parts[0].label->size(), 180u);
}

// A number of the stored DXF that another build's math library wrote one unit
// off in the last place still matches; the entities stay those of the file.
TEST(ProjectFile, StoredDxfMatchesWithinTheLastDigits) {
  // The cases edit group-code values inside the escaped DXF text: 40 is the radius and 50 the
  // start angle.
  NestingLayout l({1500, 3000});
  l.addEntities({arc(10, 20, 40, 12.5, 200.25, false), line(0, 0, 30, 40)});
  const std::string good = serializeProject(l);
  struct Case {
    const char* from;
    const char* to;
    bool accepted;
  };
  const Case cases[] = {
      {"\\r\\n40\\r\\n40\\r\\n", "\\r\\n40\\r\\n40.00000000000001\\r\\n", true},
      {"\\r\\n50\\r\\n12.5\\r\\n", "\\r\\n50\\r\\n12.499999999999998\\r\\n", true},
      {"\\r\\n40\\r\\n40\\r\\n", "\\r\\n40\\r\\n40.001\\r\\n", false},
      {"\\r\\n50\\r\\n12.5\\r\\n", "\\r\\n50\\r\\n12.6\\r\\n", false},
  };
  for (const auto& c : cases) {
    const std::string text = mutate(good, c.from, c.to);
    // An accepted file writes the original text again, not the edited numbers.
    if (c.accepted)
      EXPECT_EQ(serializeProject(deserializeProject(text)), good) << c.to;
    else
      EXPECT_EQ(messageOf([&] { deserializeProject(text); }), "排版工程原始实体与DXF不一致") << c.to;
  }
}

// Arcs are written with their own radius and angles, so the stored DXF holds
// exactly the numbers of the entities.
TEST(ProjectFile, ArcsAreWrittenWithTheirOwnRadiusAndAngles) {
  // The clockwise arc is written with its angles swapped: 50 is 250.7 and 51 is 10.1. The 30→390
  // arc spans a full turn and is written as two halves, 30→210 and 210→30.
  const std::string dxf =
      sourceFormDxf({arc(1.1, 2.2, 33.3, 10.1, 250.7, true), arc(0, 0, 5, 30, 390, false)});
  EXPECT_NE(dxf.find("40\r\n33.3\r\n50\r\n250.7\r\n51\r\n10.1\r\n"), std::string::npos) << dxf;
  EXPECT_NE(dxf.find("40\r\n5\r\n50\r\n30\r\n51\r\n210\r\n"), std::string::npos) << dxf;
  EXPECT_NE(dxf.find("40\r\n5\r\n50\r\n210\r\n51\r\n30\r\n"), std::string::npos) << dxf;
}

TEST(ProjectFile, SetCutOrderKeepsTheFirst2000) {
  NestingLayout l({100, 100});
  Json ids = Json::array();
  for (int i = 0; i < 2500; ++i) ids.push_back("p" + std::to_string(i));
  // 2500 ids are cut to the first 2000; nullptr clears the order.
  l.setCutOrder(ids);
  EXPECT_EQ(l.cutOrder->size(), 2000u);
  l.setCutOrder(nullptr);
  EXPECT_FALSE(l.cutOrder);
  // Read from a file, 2500 ids are refused.
  std::string text = serializeProject(l);
  // The order is written after "gap"; on reading, more than 2000 ids are refused rather than cut.
  text = mutate(text, "\"gap\": 0,", "\"gap\": 0,\n  \"cutOrder\": " + ids.dump() + ",");
  EXPECT_EQ(messageOf([&] { deserializeProject(text); }), "排版工程切割顺序无效");
}

TEST(ProjectFile, MoveIsAbsoluteAndRemoveTakesBothLists) {
  NestingLayout l({100, 100});
  l.addEntities({rect(0, 0, 10, 10)});
  l.move("part-1", 100, 50);
  // A repeated move gives 100, 50, not 200, 100. The refused 2e7 move below leaves dx unchanged.
  l.move("part-1", 100, 50);
  EXPECT_EQ(l.parts[0].transform.dx, 100);
  EXPECT_EQ(l.parts[0].transform.dy, 50);
  EXPECT_EQ(messageOf([&] { l.mirror("part-1", "z"); }), "镜像轴必须为 x 或 y");
  EXPECT_EQ(messageOf([&] { l.move("part-9", 0, 0); }), "零件不存在：part-9");
  EXPECT_EQ(messageOf([&] { l.move("part-1", 2e7, 0); }), "几何坐标超出有效范围");
  EXPECT_EQ(l.parts[0].transform.dx, 100);
  l.addEntities({rect(0, 0, 10, 10)});
  l.tray.push_back(l.parts.back());
  l.parts.pop_back();
  // The tray's part-2 counts as taken, so the next free id is part-3; part-3 passed in as used
  // gives part-4.
  EXPECT_EQ(l.freePartId(), "part-3");
  EXPECT_EQ(l.freePartId({"part-3"}), "part-4");
  // remove also finds ids in the tray.
  l.remove("part-2");
  EXPECT_TRUE(l.tray.empty());
}

// Written by the build before each part's geometry text was kept between writes.
std::string savedProject() {
  return sm::testing::readBytes(std::string(SM_SOURCE_DIR) +
                                "/engine/tests/nesting/fixtures/nested-duct-set-3.json");
}

TEST(ProjectFile, FileSavedByTheEarlierBuildIsWrittenByteForByte) {
  const std::string saved = savedProject();
  ASSERT_FALSE(saved.empty());
  NestingLayout layout = deserializeProject(saved);
  // The fixture must be written back byte for byte, and again after a 25 move and its return.
  EXPECT_EQ(serializeProject(layout), saved);
  // Written again from the kept texts, after a move and its return.
  const auto t = layout.parts[1].transform;
  layout.move(layout.parts[1].id, t.dx + 25, t.dy);
  const std::string moved = serializeProject(layout);
  EXPECT_NE(moved, saved);
  EXPECT_EQ(serializeProject(deserializeProject(moved)), moved);
  layout.move(layout.parts[1].id, t.dx, t.dy);
  EXPECT_EQ(serializeProject(layout), saved);
}

// Entities replaced under the same id must not be written from the kept text; the BEND line was
// the last entity and must be gone.
TEST(ProjectFile, KeptGeometryTextFollowsReplacedEntities) {
  NestingLayout layout = richLayout();
  const std::string before = serializeProject(layout);
  // New geometry under the same id, as a clean-up or an edit leaves it.
  NestingPart& part = layout.parts[0];
  auto ents = *part.entities;
  ents.pop_back();
  part.entities = std::make_shared<const std::vector<sm::sheet::SheetEntity>>(ents);
  const std::string after = serializeProject(layout);
  EXPECT_NE(after, before);
  EXPECT_EQ(after.find("BEND"), std::string::npos);
  EXPECT_EQ(serializeProject(deserializeProject(after)), after);
  // A second layout read from the same text writes the same bytes.
  const NestingLayout other = deserializeProject(before);
  EXPECT_EQ(serializeProject(other), before);
}

// The draft's pieces keep each part's written entry while the part is
// unchanged: after any one change to one part, joined they are still the
// whole text escaped, so no field is left out of what "unchanged" compares.
TEST(ProjectFile, PiecesFollowEveryChangeOfAPart) {
  using Change = std::function<void(NestingLayout&)>;
  const auto first = [](NestingLayout& l) -> NestingPart& { return l.parts[0]; };
  // Each change touches one field of the first part, or the part lists themselves.
  const std::vector<std::pair<const char*, Change>> changes{
      {"dx", [&](NestingLayout& l) { first(l).transform.dx += 0.25; }},
      {"dy", [&](NestingLayout& l) { first(l).transform.dy = -0.0; }},
      {"angle", [&](NestingLayout& l) { first(l).transform.angle = 90; }},
      {"mirrorX", [&](NestingLayout& l) { first(l).transform.mirrorX = false; }},
      {"mirrorY", [&](NestingLayout& l) { first(l).transform.mirrorY = true; }},
      {"label", [&](NestingLayout& l) { first(l).label = "侧板 B"; }},
      {"no label", [&](NestingLayout& l) { first(l).label.reset(); }},
      {"material", [&](NestingLayout& l) { first(l).material = "304"; }},
      {"thickness", [&](NestingLayout& l) { first(l).thickness = 2; }},
      {"no thickness", [&](NestingLayout& l) { first(l).thickness.reset(); }},
      {"source", [&](NestingLayout& l) { first(l).source["copyIndex"] = 2; }},
      {"loose", [&](NestingLayout& l) { first(l).source = nullptr; }},
      {"id", [&](NestingLayout& l) { first(l).id = "part-9"; }},
      {"entities",
       [&](NestingLayout& l) {
         first(l).entities = std::make_shared<const std::vector<sm::sheet::SheetEntity>>(
             std::vector<sm::sheet::SheetEntity>{rect(0, 0, 5, 5)});
       }},
      {"to the tray",
       [&](NestingLayout& l) {
         l.tray.push_back(l.parts[0]);
         l.parts.erase(l.parts.begin());
       }},
      {"order", [&](NestingLayout& l) { std::swap(l.parts[0], l.parts[1]); }},
      {"tray emptied", [&](NestingLayout& l) { l.tray.clear(); }},
  };
  // A piece contributes either its shared fragment or its own text.
  const auto joined = [](const NestingLayout& l) {
    std::string text;
    for (const ProjectPiece& p : escapedProjectPieces(l)) text += p.fragment ? *p.shared : p.text;
    return text;
  };
  // The whole text as a JS string literal with its outer quotes removed.
  const auto escaped = [](const NestingLayout& l) {
    const std::string literal = jsStringLiteral(serializeProject(l));
    return literal.substr(1, literal.size() - 2);
  };
  for (const auto& [name, change] : changes) {
    // A fresh layout for each change, checked before and after the change.
    NestingLayout layout = richLayout();
    EXPECT_EQ(joined(layout), escaped(layout)) << name;
    change(layout);
    EXPECT_EQ(joined(layout), escaped(layout)) << name;
  }
}

}  // namespace
