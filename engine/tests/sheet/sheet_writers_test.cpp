/*
 * Tests sheet assembly and its two writers. makeSheetGeometry sorts CUT contours into outer
 * contours and holes by nesting depth, and sends other layers to bend lines and marks. sheetSvg
 * draws a geometry under a profile from dxfProfile, and layoutDxf writes a layout as DXF
 * group-code text. Expected output is compared as whole strings or exact fragments, so number
 * format, line ends and element order are all checked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "path_fixtures.hpp"
#include "sheetmetal/sheet/sheet_geometry.hpp"

namespace sm::sheet {
namespace {

using namespace fixtures;

// Joins group codes and values, each ending in CRLF as DXF text needs.
std::string lines(std::initializer_list<const char*> items) {
  std::string out;
  for (const char* s : items) out += std::string(s) + "\r\n";
  return out;
}

// Header and opening of the ENTITIES section that every dxfOf output starts with.
const std::string HEAD = lines({"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "9",
                                "$INSUNITS", "70", "4", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"});
const std::string TAIL = lines({"0", "ENDSEC", "0", "EOF"});

// Wraps the entities as one part with no placement.
std::string dxfOf(std::vector<SheetEntity> es, DxfConfig c = {}) {
  return layoutDxf(layoutOf({part("s", es)}), c);
}

TEST(SheetGeometry, ContoursByParity) {
  const auto one = makeSheetGeometry({circle(0, 0, 10)});
  EXPECT_EQ(one.outerContour.size(), 1u);
  EXPECT_TRUE(one.holes.empty());
  // The nesting depths alternate: the rect (0) is outer, the r=10 circle (1) a hole, the r=5
  // circle (2) outer again. The hole's area is π·10².
  const auto nested = makeSheetGeometry({rect(-20, -20, 20, 20), circle(0, 0, 10), circle(0, 0, 5),
                                         line(0, 0, 1, 1, "BEND"), line(0, 0, 1, 1, "ROLL")});
  EXPECT_EQ(nested.outerContour.size(), 2u);
  ASSERT_EQ(nested.holes.size(), 1u);
  EXPECT_NEAR(*nested.holes[0].area, PI * 100, 1e-9);
  EXPECT_EQ(nested.bendLines.size(), 1u);
  EXPECT_EQ(nested.marks.size(), 1u);
}

TEST(SheetGeometry, Refusals) {
  struct Case {
    std::function<void()> run;
    const char* message;
  };
  // Each refusal must throw GeometryError with this exact text: unknown profile, non-mm units,
  // zero or NaN line width, zero text height, a newline in a layer name, and a coordinate of 2e7.
  const Case cases[] = {
      {[] { dxfProfile("cad"); }, "未知制造导出模式"},
      {[] { makeSheetGeometry({}, {}, std::string("cm")); }, "SheetGeometry 只接受毫米单位，请先换算为 mm"},
      {[] { sheetSvg(makeSheetGeometry({circle(0, 0, 1)}), dxfProfile("auto"), 0); }, "图纸线宽必须为正数"},
      {[] { sheetSvg(makeSheetGeometry({circle(0, 0, 1)}), dxfProfile("auto"), NAN); }, "图纸线宽必须为正数"},
      {[] {
         // The third field is the height, here 0.
         auto g = makeSheetGeometry({}, {SheetAnnotation{0, 0, 0, "a", 0, "start"}});
         sheetSvg(g, dxfProfile("manual"));
       },
       "图纸文字坐标或字号无效"},
      {[] { dxfOf({line(0, 0, 1, 1, "C\nUT")}); }, "图层名称无效"},
      {[] { makeSheetGeometry({line(0, 0, 2e7, 0)}); }, "几何坐标超出有效范围"},
  };
  for (const auto& c : cases) {
    try {
      c.run();
      ADD_FAILURE() << "no refusal: " << c.message;
    } catch (const GeometryError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(SheetSvg, CircleText) {
  // Radius 10 plus a margin of 1 on each side gives the 22 mm box from -11. scale(1 -1) flips y
  // upward, and the default stroke is 0.2.
  EXPECT_EQ(
      sheetSvg(makeSheetGeometry({circle(0, 0, 10)}), dxfProfile("auto")),
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"22mm\" "
      "height=\"22mm\" viewBox=\"-11 -11 22 22\"><title>SheetGeometry mm 1:1</title><g "
      "transform=\"translate(0 0) "
      "scale(1 -1)\" fill=\"none\" stroke=\"black\" stroke-width=\"0.2\"><g data-layer=\"CUT\"><path d=\"M "
      "10 0 A "
      "10 10 0 0 1 -10 0 M -10 0 A 10 10 0 0 1 10 0\"/></g></g></svg>");
}

TEST(SheetSvg, LayersDashesProfilesAndNotes) {
  auto g = makeSheetGeometry(
      {rect(0, 0, 10, 5), line(0, 1, 10, 1, "BEND"), line(0, 2, 10, 2, "MARK"), line(0, 3, 10, 3, "CENTER")});
  g.annotations = {SheetAnnotation{0, 20, 2, "长<A&B>", 0, "start"}};
  const std::string manual = sheetSvg(g, dxfProfile("manual"));
  // In the manual profile BEND and CENTER are dashed "2 1" and MARK is solid.
  EXPECT_NE(manual.find("<g data-layer=\"BEND\" stroke-dasharray=\"2 1\">"), std::string::npos);
  EXPECT_NE(manual.find("<g data-layer=\"MARK\"><path"), std::string::npos);
  EXPECT_NE(manual.find("<g data-layer=\"CENTER\" stroke-dasharray=\"2 1\">"), std::string::npos);
  // Note text is escaped.
  EXPECT_NE(manual.find(">长&lt;A&amp;B&gt;</text></g></g></svg>"), std::string::npos);
  // Note box: 1 + 5 × 0.65 heights wide, height above and below the anchor.
  EXPECT_NE(manual.find("width=\"12mm\" height=\"24mm\" viewBox=\"-1 -1 12 24\""), std::string::npos);
  EXPECT_EQ(manual.find('\n'), std::string::npos);
  // The auto profile drops MARK, CENTER and notes.
  const std::string automatic = sheetSvg(g, dxfProfile("auto"));
  EXPECT_EQ(automatic.find("MARK"), std::string::npos);
  EXPECT_EQ(automatic.find("CENTER"), std::string::npos);
  EXPECT_EQ(automatic.find("<text"), std::string::npos);
}

TEST(LayoutDxf, CuttingPathForm) {
  // A rectangle becomes four LINE entities with z = 0, in point order.
  EXPECT_EQ(
      dxfOf({rect(0, 0, 2, 1)}),
      HEAD +
          lines({"0", "LINE", "8", "CUT", "10", "0", "20", "0", "30", "0", "11", "2", "21", "0", "31", "0",
                 "0", "LINE", "8", "CUT", "10", "2", "20", "0", "30", "0", "11", "2", "21", "1", "31", "0",
                 "0", "LINE", "8", "CUT", "10", "2", "20", "1", "30", "0", "11", "0", "21", "1", "31", "0",
                 "0", "LINE", "8", "CUT", "10", "0", "20", "1", "30", "0", "11", "0", "21", "0", "31", "0"}) +
          TAIL);
  // A circle becomes two ARC halves, 0→180 and 180→0.
  EXPECT_EQ(dxfOf({circle(0, 0, 10)}),
            HEAD + lines({"0",  "ARC", "8",  "CUT", "10",  "0",  "20",  "0",   "30",  "0",  "40",
                          "10", "50",  "0",  "51",  "180", "0",  "ARC", "8",   "CUT", "10", "0",
                          "20", "0",   "30", "0",   "40",  "10", "50",  "180", "51",  "0"}) +
                TAIL);
  SheetEntity cw = circle(0, 0, 10);
  cw.type = "ARC";
  cw.a0 = 90, cw.a1 = 0, cw.clockwise = true;
  // The clockwise arc 90→0 is written as 0→90, so every written arc runs counterclockwise.
  EXPECT_NE(dxfOf({cw}).find(lines({"50", "0", "51", "90"})), std::string::npos);
}

TEST(LayoutDxf, SourceFormAndPrecision) {
  DxfConfig source;
  source.preserveSourceCircles = true;
  // Default output rounds 0.1 + 0.2 to 0.3. preserveSourceCircles keeps the CIRCLE.
  EXPECT_EQ(dxfOf({circle(0.1 + 0.2, 0, 10)}, source),
            HEAD + lines({"0", "CIRCLE", "8", "CUT", "10", "0.3", "20", "0", "30", "0", "40", "10"}) + TAIL);
  source.fullPrecision = true;
  // fullPrecision prints 17 significant digits.
  EXPECT_NE(dxfOf({circle(0.1 + 0.2, 0, 10)}, source).find("10\r\n0.30000000000000004\r\n"),
            std::string::npos);
}

TEST(LayoutDxf, TiesRoundHalvesUpward) {
  // ±0.001953125 is exactly half way at 8 decimals. The positive value rounds to 0.00195313 and
  // the negative one to -0.00195312, so ties round toward +∞.
  EXPECT_NE(
      dxfOf({line(0.001953125, -0.001953125, 1, 1)}).find(lines({"10", "0.00195313", "20", "-0.00195312"})),
      std::string::npos);
}

}  // namespace
}  // namespace sm::sheet
