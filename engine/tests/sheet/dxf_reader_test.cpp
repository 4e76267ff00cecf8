#include "sheetmetal/sheet/dxf_reader.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "dxf_test_files.hpp"
#include "sheetmetal/sheet/dxf_reader_json.hpp"

namespace {

using namespace sm::sheet;

const std::string FIXTURES = std::string(SM_SOURCE_DIR) + "/engine/tests/sheet/fixtures/dxf/";

std::string fixture(const std::string& name) {
  EXPECT_TRUE(std::filesystem::exists(FIXTURES + name)) << name;
  return sm::testing::readBytes(FIXTURES + name);
}

std::string refusalOf(const std::string& text) {
  try {
    parseDxfR12(text);
  } catch (const GeometryError& e) {
    return e.what();
  }
  return "(accepted)";
}

const std::string MM_HEADER = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n";
std::string inEntities(const std::string& records) {
  return MM_HEADER + "0\nSECTION\n2\nENTITIES\n" + records + "0\nENDSEC\n0\nEOF\n";
}
const std::string A_LINE = "0\nLINE\n8\nCUT\n10\n0\n20\n0\n11\n10\n21\n0\n";

TEST(DxfReader, EachRefusalCarriesItsSentence) {
  const std::pair<const char*, const char*> cases[] = {
      {"odd-lines.dxf", "DXF 文件不完整（在第 3 行中断）"},
      {"code-not-number.dxf", "DXF 组码无效：第 3 行"},
      {"coordinate-missing.dxf", "LINE 坐标无效（组码 21）"},
      {"coordinate-not-finite.dxf", "CIRCLE 坐标无效（组码 40）"},
      {"coordinate-trailing.dxf", "LINE 坐标无效（组码 11）"},
      {"units-no-70.dxf", "DXF 单位声明无效"},
      {"units-not-integer.dxf", "DXF 单位声明无效"},
      {"units-inches.dxf", "仅接受毫米 DXF；请先按实际毫米导出"},
      {"after-eof.dxf", "DXF EOF 后仍有内容"},
      {"section-open.dxf", "DXF SECTION 未结束"},
      {"section-unnamed.dxf", "DXF SECTION 缺少名称"},
      {"endsec-outside.dxf", "DXF SECTION/EOF 结构无效"},
      {"eof-inside.dxf", "DXF SECTION/EOF 结构无效"},
      {"polyline-open-endsec.dxf", "POLYLINE 缺少 SEQEND"},
      {"polyline-open-entity.dxf", "POLYLINE 缺少 SEQEND"},
      {"outside-section.dxf", "DXF 实体位于 SECTION 外"},
      {"lone-seqend.dxf", "孤立的 SEQEND"},
      {"lone-vertex.dxf", "孤立的 VERTEX"},
      {"polyline-one-vertex.dxf", "多段线至少需要两个顶点"},
      {"lwpolyline-one-vertex.dxf", "多段线至少需要两个顶点"},
      {"not-default-plane.dxf", "排版仅支持默认 XY 平面"},
      {"extrusion-flipped.dxf", "排版仅支持默认 XY 平面"},
      {"vertex-off-plane.dxf", "排版仅支持默认 XY 平面"},
      {"polyline-3d.dxf", "仅支持二维直线/圆弧多段线"},
      {"lwpolyline-flags-2.dxf", "仅支持二维直线/圆弧多段线"},
      {"lwpolyline-bad-20.dxf", "LWPOLYLINE 坐标无效（组码 20）"},
      {"lwpolyline-elevation.dxf", "排版仅支持 Z=0 的平面多段线"},
      {"lwpolyline-count.dxf", "LWPOLYLINE 顶点数与声明不符"},
      {"line-end-z.dxf", "排版仅支持平面 XY 几何"},
      {"radius-zero.dxf", "圆半径必须大于零"},
      {"text-height-zero.dxf", "文字高度必须大于零"},
      {"unsupported-spline.dxf", "暂不支持 DXF 实体：SPLINE"},
      {"spline-off-plane.dxf", "暂不支持 DXF 实体：SPLINE"},
      {"control-type.dxf", "暂不支持 DXF 实体：\xE2\x90\x9B[31MX\xE2\x90\x87"},
      {"incomplete.dxf", "DXF 缺少 ENDSEC 或 EOF，文件可能不完整"},
      {"only-text.dxf", "DXF 没有可排版的几何实体"},
      {"beyond-range.dxf", "几何坐标超出有效范围"},
  };
  for (const auto& [file, message] : cases) EXPECT_EQ(refusalOf(fixture(file)), message) << file;
}

TEST(DxfReader, RefusalsOfInlineDrawings) {
  const std::pair<std::string, const char*> cases[] = {
      // nothing to read, or a file that stops after a group code: named as such
      {"", "文件是空的"},
      {"\n\n", "文件是空的"},
      {"\xEF\xBB\xBF \r\n\t\r\n", "文件是空的"},
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10", "DXF 文件不完整（在第 7 行中断）"},
      {inEntities(A_LINE).substr(0, inEntities(A_LINE).size() - 4), "DXF 文件不完整（在第 29 行中断）"},
      {"0\r\nSECTION\r\n  2 \r\n", "DXF 文件不完整（在第 3 行中断）"},
      // a file that still ends on EOF lost a line inside: a pair out of step
      {"0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\nENDSEC\n0\nEOF\n", "DXF 组码和值不成对"},
      {"\n1\n0\nX\n", "DXF 组码无效：第 1 行"},
      {"0\nSECTION\n-2\nX\n", "DXF 组码无效：第 3 行"},
      {"0\nSECTION\n1 0\nX\n", "DXF 组码无效：第 3 行"},
      {"0\nSECTION\n0x10\nX\n", "DXF 组码无效：第 3 行"},
      // a code error anywhere comes before the units and the structure
      {"0\nEOF\n0\nLINE\n9\n$INSUNITS\nq\n1\n", "DXF 组码无效：第 7 行"},
      {MM_HEADER + "0\nSECTION\n2\nENTITIES\n" + A_LINE + "0\nEOF\n", "DXF SECTION/EOF 结构无效"},
      {"0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n1\n20\n0\n",
       "POLYLINE 缺少 SEQEND"},
      {"0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n0\nVERTEX\n10\n0\n20\n0\n0\nEOF\n", "POLYLINE 缺少 SEQEND"},
      // an unsupported type is named before the plane is judged
      {inEntities(A_LINE + "0\nSPLINE\n30\n1\n"), "暂不支持 DXF 实体：SPLINE"},
      {inEntities(A_LINE + "0\nLINE\n30\n1\n10\n0\n20\n0\n11\n1\n21\n0\n"), "排版仅支持默认 XY 平面"},
      {inEntities(A_LINE + "0\n3DFACE\n"), "暂不支持 DXF 实体：3DFACE"},
      {inEntities(A_LINE + "0\nInsert\n"), "暂不支持 DXF 实体：INSERT"},
      {inEntities("0\nARC\n10\n0\n20\n0\n40\n1\n50\n0\n"), "ARC 坐标无效（组码 51）"},
      {inEntities("0\nCIRCLE\n10\n0\n20\n0\n40\n-1\n"), "圆半径必须大于零"},
      {inEntities("0\nLINE\n10\n0\n20\n\n11\n1\n21\n1\n"), "LINE 坐标无效（组码 20）"},
      {inEntities("0\nLINE\n10\n0x1\n20\n0\n11\n1\n21\n1\n"), "LINE 坐标无效（组码 10）"},
      {inEntities("0\nLINE\n10\n1 0\n20\n0\n11\n1\n21\n1\n"), "LINE 坐标无效（组码 10）"},
      {inEntities("0\nPOLYLINE\n0\nVERTEX\n10\n0\n0\nSEQEND\n"), "VERTEX 坐标无效（组码 20）"},
      {inEntities("0\nLWPOLYLINE\n10\n0\n20\n0\n10\n1\n20\n1\n90\nzwei\n"), "LWPOLYLINE 坐标无效（组码 90）"},
      {inEntities("0\nLWPOLYLINE\n70\n1.5\n10\n0\n20\n0\n10\n1\n20\n1\n"), "仅支持二维直线/圆弧多段线"},
      {"0\nSECTION\n2\nentities\n" + A_LINE + "0\nENDSEC\n0\nEOF\n", "DXF 没有可排版的几何实体"},
      {"0\nSECTION\n2\nBLOCKS\n" + A_LINE + "0\nENDSEC\n0\nEOF\n", "DXF 没有可排版的几何实体"},
      {"0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n-1\n0\nENDSEC\n", "仅接受毫米 DXF；请先按实际毫米导出"},
      {"0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\nvier\n0\nENDSEC\n", "DXF 单位声明无效"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(refusalOf(text), message) << text;
}

TEST(DxfReader, ReadsEveryKindOfEntity) {
  const DxfDocument doc = parseDxfR12(fixture("ok-mixed.dxf"));
  EXPECT_EQ(doc.unit, "mm");
  EXPECT_EQ(doc.scale, 1);
  EXPECT_TRUE(doc.unitsDeclared);
  ASSERT_EQ(doc.entities.size(), 5u);
  const SheetEntity& line = doc.entities[0];
  EXPECT_EQ(line.type, "LINE");
  EXPECT_EQ(line.layer, "CUT");
  ASSERT_EQ(line.points.size(), 2u);
  EXPECT_EQ(line.points[1].x, 10);
  const SheetEntity& circle = doc.entities[1];
  EXPECT_EQ(circle.type, "CIRCLE");
  EXPECT_EQ(circle.r, 5);
  const SheetEntity& arc = doc.entities[2];
  EXPECT_EQ(arc.type, "ARC");
  EXPECT_EQ(arc.x, 1);
  EXPECT_EQ(arc.y, 2);
  EXPECT_EQ(arc.points[0].y, 2);
  EXPECT_EQ(arc.a0, 350);
  EXPECT_EQ(arc.a1, 10);
  EXPECT_FALSE(arc.clockwise);
  const SheetEntity& poly = doc.entities[3];
  EXPECT_EQ(poly.type, "POLYLINE");
  EXPECT_EQ(poly.layer, "CUT");  // the vertices' own layer is not read
  EXPECT_TRUE(poly.closed);
  EXPECT_EQ(poly.bulges, (std::vector<double>{0.5, 0, 0}));
  const SheetEntity& lw = doc.entities[4];
  EXPECT_EQ(lw.type, "POLYLINE");
  EXPECT_TRUE(lw.closed);  // flags 1
  EXPECT_EQ(lw.points.size(), 3u);
  EXPECT_EQ(lw.bulges, (std::vector<double>{0, 1, 0}));
  ASSERT_EQ(doc.annotations.size(), 1u);
  EXPECT_EQ(doc.annotations[0].text, "A-1");
  EXPECT_EQ(doc.annotations[0].height, 3.5);
  EXPECT_EQ(doc.warnings, (std::vector<std::string>{"非切割实体 TEXT 未进入切割路径"}));
}

TEST(DxfReader, UnitDeclarations) {
  const DxfDocument none = parseDxfR12(fixture("ok-no-header.dxf"));
  EXPECT_FALSE(none.unitsDeclared);
  EXPECT_EQ(none.warnings,
            (std::vector<std::string>{"DXF 未声明毫米单位；按 1 单位 = 1 mm 导入，请用已知尺寸核对原图"}));
  const DxfDocument unitless = parseDxfR12(fixture("ok-unitless.dxf"));
  EXPECT_FALSE(unitless.unitsDeclared);
  EXPECT_EQ(unitless.warnings,
            (std::vector<std::string>{"DXF 单位为未指定；按 1 单位 = 1 mm 导入，请用已知尺寸核对原图"}));
  // Only the first HEADER counts; a later one declaring inches is skipped.
  const std::string twoHeaders =
      MM_HEADER + "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
      A_LINE + "0\nENDSEC\n0\nEOF\n";
  EXPECT_TRUE(parseDxfR12(twoHeaders).unitsDeclared);
  // The 70 after the next variable does not belong to $INSUNITS; "4.0" is a whole 4.
  const std::string wholeFour = "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4.0\n9\n$X\n70\n1\n0\nENDSEC\n";
  EXPECT_TRUE(
      parseDxfR12(wholeFour + "0\nSECTION\n2\nENTITIES\n" + A_LINE + "0\nENDSEC\n0\nEOF\n").unitsDeclared);
}

TEST(DxfReader, LineEndsBlanksAndCase) {
  const std::string lf = fixture("ok-mixed.dxf");
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string reference = nlohmann::json(parseDxfR12(lf)).dump();
  EXPECT_EQ(nlohmann::json(parseDxfR12(crlf)).dump(), reference);
  EXPECT_EQ(nlohmann::json(parseDxfR12("\xEF\xBB\xBF" + crlf + "\r\n  \n")).dump(), reference);
  // " 10" and "010" are code 10; blanks around values go; "line" is a LINE.
  const DxfDocument doc =
      parseDxfR12(inEntities("0\nline\n8\n  Layer 1 \n 10\n 1.5 \n020\n2\n0011\n3\n21\n4\n10\n99\n"));
  ASSERT_EQ(doc.entities.size(), 1u);
  EXPECT_EQ(doc.entities[0].type, "LINE");
  EXPECT_EQ(doc.entities[0].layer, "Layer 1");
  EXPECT_EQ(doc.entities[0].points[0].x, 1.5);  // the first 10 counts
  EXPECT_EQ(doc.entities[0].points[1].x, 3);
  // A code of any length: 30 digits never overflow and match no group.
  const DxfDocument longCode = parseDxfR12(
      inEntities(A_LINE + "000000000000000000000000000010\n5\n" + "999999999999999999999999999999\n5\n"));
  EXPECT_EQ(longCode.entities[0].points[0].x, 0);
  // A carriage return inside a line is removed, joining its halves.
  EXPECT_EQ(parseDxfR12(inEntities("0\nLI\rNE\n10\n1\r2\n20\n0\n11\n1\n21\n1\n")).entities[0].points[0].x,
            12);
  EXPECT_EQ(refusalOf("0\nSECTION\n2\nENT\nITIES\n0\n"), "DXF 组码无效：第 5 行");
}

TEST(DxfReader, PolylineDetails) {
  // Vertex without a y is dropped; 38 at zero is fine; 90 matches the kept vertices; 129 is closed.
  const DxfDocument lw = parseDxfR12(
      inEntities("0\nLWPOLYLINE\n70\n129\n90\n2\n38\n0\n10\n0\n20\n0\n42\n-0.25\n10\n7\n10\n5\n20\n5\n"));
  ASSERT_EQ(lw.entities.size(), 1u);
  EXPECT_TRUE(lw.entities[0].closed);
  ASSERT_EQ(lw.entities[0].points.size(), 2u);
  EXPECT_EQ(lw.entities[0].points[1].x, 5);
  EXPECT_EQ(lw.entities[0].bulges, (std::vector<double>{-0.25, 0}));
  // A POLYLINE's vertices keep the POLYLINE's layer; an open one stays open.
  const DxfDocument pl =
      parseDxfR12(inEntities("0\nPOLYLINE\n8\nBEND\n0\nVERTEX\n8\nX\n70\n32\n10\n0\n20\n0\n0\nVERTEX\n10\n1\n"
                             "20\n1\n42\n1\n0\nSEQEND\n"));
  EXPECT_EQ(pl.entities[0].layer, "BEND");
  EXPECT_FALSE(pl.entities[0].closed);
  EXPECT_EQ(pl.entities[0].bulges, (std::vector<double>{0, 1}));
  // The layer defaults to "0".
  EXPECT_EQ(parseDxfR12(inEntities("0\nCIRCLE\n10\n0\n20\n0\n40\n1\n")).entities[0].layer, "0");
}

TEST(DxfReader, TextAnnotations) {
  const std::string ten = [] {
    std::string s = A_LINE;
    for (int i = 0; i < 10; ++i) s += "0\nTEXT\n1\nT\n";
    return s;
  }();
  const DxfDocument doc = parseDxfR12(inEntities(ten + "0\nMTEXT\n0\nDIMENSION\n0\nPOINT\n"));
  ASSERT_EQ(doc.warnings.size(), 13u);
  EXPECT_EQ(doc.warnings[9], "非切割实体 TEXT 未进入切割路径");
  EXPECT_EQ(doc.warnings[12], "非切割实体 POINT 未进入切割路径");
  ASSERT_EQ(doc.annotations.size(), 10u);  // MTEXT brings no annotation
  EXPECT_EQ(doc.annotations[0].height, 2.5);
  EXPECT_EQ(doc.annotations[0].anchor, "start");
  EXPECT_EQ(doc.annotations[0].x, 0);

  struct Case {
    std::string groups;
    double x, y;
    const char* anchor;
  };
  const Case cases[] = {
      {"10\n1\n20\n2\n11\n5\n21\n6\n", 1, 2, "start"},          // no alignment: 10/20
      {"10\n1\n20\n2\n11\n5\n21\n6\n72\n1\n", 5, 6, "middle"},  // aligned: 11/21
      {"10\n1\n20\n2\n72\n2\n", 1, 2, "end"},                   // 11/21 default to 10/20
      {"10\n1\n20\n2\n11\n5\n21\n6\n73\n3\n", 5, 6, "start"},   // vertical alignment alone
      {"10\n1\n20\n2\n11\n5\n21\n6\n72\n4\n73\n0\n", 5, 6, "start"},
  };
  for (const Case& c : cases) {
    const DxfDocument d = parseDxfR12(inEntities(A_LINE + "0\nTEXT\n40\n4\n50\n30\n1\n文字\n" + c.groups));
    ASSERT_EQ(d.annotations.size(), 1u);
    EXPECT_EQ(d.annotations[0].x, c.x) << c.groups;
    EXPECT_EQ(d.annotations[0].y, c.y) << c.groups;
    EXPECT_EQ(d.annotations[0].anchor, c.anchor) << c.groups;
    EXPECT_EQ(d.annotations[0].angle, 30);
    EXPECT_EQ(d.annotations[0].text, "文字");
  }
}

// Frames and title blocks in paper space are passed over, a POLYLINE with its
// vertices, and counted in one warning; model space reads as before.
TEST(DxfReader, PaperSpaceIsLeftOut) {
  const std::string paper =
      "0\nLINE\n67\n1\n10\n0\n20\n0\n11\n5\n21\n0\n"
      "0\nVIEWPORT\n67\n1\n"
      "0\nPOLYLINE\n67\n1\n0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n1\n20\n1\n0\nSEQEND\n"
      "0\nTEXT\n67\n1\n1\nframe\n";
  const DxfDocument doc = parseDxfR12(inEntities(paper + A_LINE + "0\nCIRCLE\n67\n0\n10\n0\n20\n0\n40\n1\n"));
  ASSERT_EQ(doc.entities.size(), 2u);
  EXPECT_EQ(doc.entities[0].type, "LINE");
  EXPECT_EQ(doc.entities[0].points[1].x, 10);
  EXPECT_EQ(doc.entities[1].type, "CIRCLE");
  EXPECT_TRUE(doc.annotations.empty());
  EXPECT_EQ(doc.warnings, (std::vector<std::string>{"图纸空间实体 4 个未读入（图框、标题栏等不进入排版）"}));
  // Only paper space: nothing to lay out.
  EXPECT_EQ(refusalOf(inEntities(paper)), "DXF 没有可排版的几何实体");
  // A paper-space POLYLINE still needs its SEQEND.
  EXPECT_EQ(refusalOf(inEntities("0\nPOLYLINE\n67\n1\n0\nVERTEX\n10\n0\n20\n0\n" + A_LINE)),
            "POLYLINE 缺少 SEQEND");
  EXPECT_EQ(refusalOf(inEntities("0\nPOLYLINE\n67\n1\n0\nVERTEX\n10\n0\n20\n0\n")), "POLYLINE 缺少 SEQEND");
}

TEST(DxfReader, DosEndOfFileMarkIsIgnored) {
  const std::string plain = inEntities(A_LINE);
  const std::string reference = nlohmann::json(parseDxfR12(plain)).dump();
  for (const std::string tail : {"\x1A", "\r\n\x1A", "\x1A\x1A", "\x1A\n"})
    EXPECT_EQ(nlohmann::json(parseDxfR12(plain + tail)).dump(), reference) << tail.size();
  // Anywhere but at the end it is content.
  EXPECT_EQ(refusalOf(plain + "\x1A\n0\n"), "DXF 组码无效：第 31 行");
}

TEST(DxfReader, ImperialMarkWithoutUnitsIsSaid) {
  const auto header = [](const std::string& vars) {
    return "0\nSECTION\n2\nHEADER\n" + vars + "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" + A_LINE +
           "0\nENDSEC\n0\nEOF\n";
  };
  const char* IMPERIAL =
      "DXF 未声明单位，且标为英制图纸（$MEASUREMENT 0）；按 1 单位 = 1 mm "
      "导入，若原图以英寸绘制请先按实际毫米导出";
  const char* UNDECLARED = "DXF 未声明毫米单位；按 1 单位 = 1 mm 导入，请用已知尺寸核对原图";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"9\n$MEASUREMENT\n70\n0\n", {IMPERIAL}},
      {"9\n$MEASUREMENT\n70\n1\n", {UNDECLARED}},
      {"9\n$MEASUREMENT\n9\n$X\n70\n0\n", {UNDECLARED}},  // the 70 belongs to the next variable
      {"9\n$MEASUREMENT\n70\n0\n9\n$INSUNITS\n70\n4\n", {}},
      {"", {UNDECLARED}},
  };
  for (const auto& [vars, warnings] : cases) EXPECT_EQ(parseDxfR12(header(vars)).warnings, warnings) << vars;
  EXPECT_EQ(refusalOf(header("9\n$MEASUREMENT\n70\n0\n9\n$INSUNITS\n70\n1\n")),
            "仅接受毫米 DXF；请先按实际毫米导出");
}

// Names from the file never bring raw bytes or a megabyte into a sentence.
TEST(DxfReader, MessagesShowNamesReadably) {
  EXPECT_EQ(refusalOf(inEntities(A_LINE + "0\n\x1B[2J\x07X\x7F\n")),
            "暂不支持 DXF 实体：\xE2\x90\x9B[2J\xE2\x90\x87X\xE2\x90\xA1");
  EXPECT_EQ(refusalOf(inEntities(A_LINE + "0\nA\xC2\x85\xC2\xA0"
                                          "B\n")),
            "暂不支持 DXF 实体：A\\u0085\xC2\xA0"
            "B");
  EXPECT_EQ(refusalOf(inEntities(A_LINE + "0\n" + std::string(1 << 20, 'Q') + "\n")),
            "暂不支持 DXF 实体：" + std::string(64, 'Q') + "\xE2\x80\xA6");
  // 64 characters, not bytes: a Chinese name is cut at the same count.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "层";
  const DxfDocument doc = parseDxfR12(inEntities("0\nLINE\n8\n" + wide + "\n10\n0\n20\n0\n11\n1\n21\n0\n"));
  std::string cut;
  for (int i = 0; i < 64; ++i) cut += "层";
  try {
    mapDxfLayers(doc, {});
    ADD_FAILURE() << "accepted";
  } catch (const GeometryError& e) {
    EXPECT_EQ(std::string(e.what()), "请指定图层用途：" + cut + "\xE2\x80\xA6");
  }
  EXPECT_EQ(doc.entities[0].layer, wide);  // the data itself is kept whole
}

TEST(DxfReader, RepeatedWarningsAreCounted) {
  std::string texts = A_LINE;
  for (int i = 0; i < 250; ++i) texts += "0\nTEXT\n1\nT\n";
  const DxfDocument doc = parseDxfR12(inEntities(texts + "0\nPOINT\n"));
  EXPECT_EQ(doc.annotations.size(), 250u);
  ASSERT_EQ(doc.warnings.size(), 102u);
  EXPECT_EQ(doc.warnings[99], "非切割实体 TEXT 未进入切割路径");
  EXPECT_EQ(doc.warnings[100], "非切割实体 POINT 未进入切割路径");
  EXPECT_EQ(doc.warnings[101], "另有 150 条同样的提示未列出：非切割实体 TEXT 未进入切割路径");
}

// A file of tiny records is refused before its records are built; an
// ordinary file of the same size reads.
TEST(DxfReader, TinyRecordsPastTheMemoryLimitAreRefused) {
  const char* TOO_MANY = "DXF 实体过多，读取所需内存超出上限；请拆分图纸后再导入";
  const auto repeated = [](const std::string& record, size_t n) {
    std::string s;
    s.reserve(record.size() * n);
    for (size_t i = 0; i < n; ++i) s += record;
    return inEntities(A_LINE + s);
  };
  EXPECT_EQ(refusalOf(repeated("0\nTEXT\n", 1500000)), TOO_MANY);
  EXPECT_EQ(refusalOf(repeated("0\nLINE\n10\n0\n20\n0\n11\n1\n21\n0\n", 600000)), TOO_MANY);
  // One record of a million tiny tags is as costly as a million records.
  EXPECT_EQ(refusalOf(repeated("1\nx\n", 3000000)), TOO_MANY);
  const std::string ordinary = repeated(
      "0\nLINE\n5\n2A\n100\nAcDbEntity\n8\nCUT\n100\nAcDbLine\n10\n12.5\n20\n7.25\n30\n0.0\n11\n"
      "100.125\n21\n-3.5\n31\n0.0\n",
      60000);
  EXPECT_EQ(parseDxfR12(ordinary).entities.size(), 60001u);
}

TEST(DxfReader, DocumentTextIsWrittenAsJsonDumpsIt) {
  std::string texts;
  for (int i = 0; i < 120; ++i) texts += "0\nTEXT\n1\n\"q\"\\\n";
  for (const std::string& text :
       {fixture("ok-mixed.dxf"), fixture("ok-no-header.dxf"), inEntities(A_LINE + texts)}) {
    const DxfDocument doc = parseDxfR12(text);
    std::string written;
    writeDxfDocumentJson(doc, [&](std::string_view piece) { written += piece; });
    EXPECT_EQ(written, nlohmann::json(doc).dump());
  }
}

// Values no fixture holds: the number and text forms at their edges.
TEST(DxfReader, DocumentTextMatchesJsonDumpAtTheEdges) {
  const double edges[] = {-0.0, 0.0, 1e21, 1e-7, 5e-324, 0.1 + 0.2, 123456.789, -1e15, 1e16, NAN, INFINITY};
  DxfDocument empty;
  DxfDocument doc;
  doc.unitsDeclared = true;
  doc.warnings = {"", "\x01\x1f\x7f \"q\" \\ \t\n\r\b\f", "切割层 ü"};
  for (const double v : edges) {
    SheetEntity arc;
    arc.type = "ARC";
    arc.layer = "L\x02\"";
    arc.points = {Point{v, -v}};
    arc.x = v, arc.y = 1, arc.r = v, arc.a0 = v, arc.a1 = 2, arc.clockwise = true;
    SheetEntity poly;
    poly.type = "POLYLINE";
    poly.layer = "层";
    poly.points = {Point{v, 0}, Point{1, v}};
    poly.bulges = {v, 0};
    poly.closed = true;
    SheetEntity line;
    line.type = "LINE";
    line.points = {Point{v, v}, Point{0, 0}};
    doc.entities.insert(doc.entities.end(), {arc, poly, line});
    doc.annotations.push_back(SheetAnnotation{v, 0, v, "a\x1b\"b", v, "middle"});
  }
  // Enough of them that the text is handed over in several pieces.
  DxfDocument many = doc;
  for (int i = 0; i < 300; ++i)
    many.entities.insert(many.entities.end(), doc.entities.begin(), doc.entities.end());
  for (const DxfDocument* d : {&empty, &doc, &many}) {
    std::string written;
    writeDxfDocumentJson(*d, [&](std::string_view piece) { written += piece; });
    EXPECT_EQ(written, nlohmann::json(*d).dump());
  }
}

// How bytes become text, the same choice the page makes.
TEST(DxfTextEncoding, ChoosesByVersionThenAsciiThenCodePage) {
  const auto head = [](const std::string& version, const std::string& codePage) {
    std::string s = "0\nSECTION\n2\nHEADER\n";
    if (!version.empty()) s += "9\n$ACADVER\n1\n" + version + "\n";
    if (!codePage.empty()) s += "  9\r\n$dwgcodepage \r\n  3\r\n " + codePage + "\t\r\n";
    return s + "0\nENDSEC\n";
  };
  const std::string GBK = "\xD6\xD0\xCE\xC4", UTF8 = "\xE4\xB8\xAD";
  const struct {
    std::string bytes, encoding, codePage;
  } cases[] = {
      {head("AC1021", "ANSI_1252") + UTF8, "utf-8", "UTF-8"},  // R2007: UTF-8 whatever the code page
      {head("AC1032", "ANSI_936") + GBK, "utf-8", "UTF-8"},    // ...and checked as UTF-8
      {head("AC1018", "ANSI_1252") + UTF8, "windows-1252", "ANSI_1252"},
      {head("AC1018", "ansi_936") + GBK, "gbk", "ANSI_936"},
      {head("AC1009", "DOS850"), "", "UTF-8"},  // all ASCII: any label reads alike
      {head("", "MAC-ROMAN"), "", "UTF-8"},
      {head("", "UNDEFINED") + UTF8, "utf-8", "UTF-8"},  // unknown label, valid UTF-8
      {head("", "") + GBK, "utf-8", "UTF-8"},
      {head("AC10ZZ", "ANSI_1251") + "\xC6", "windows-1251", "ANSI_1251"},
  };
  for (const auto& c : cases) {
    const DxfTextEncoding e = dxfTextEncoding(c.bytes);
    EXPECT_EQ(e.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(e.codePage, c.codePage) << c.bytes;
  }
  for (const auto& [bytes, message] : std::initializer_list<std::pair<std::string, std::string>>{
           {head("", "DOS932") + GBK, "不支持 DXF 文本编码 DOS932；请另存为 UTF-8 或已支持的 ANSI 编码"},
           {head("", "X\x1B\xE9") + GBK,
            "不支持 DXF 文本编码 X\xE2\x90\x9B\xC3\xA9；请另存为 UTF-8 或已支持的 ANSI 编码"}}) {
    try {
      dxfTextEncoding(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const GeometryError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

std::string mappingRefusal(const DxfDocument& d, const DxfLayerMapping& m) {
  try {
    mapDxfLayers(d, m);
  } catch (const GeometryError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(DxfLayerMapping, MapsDropsAndRefuses) {
  const DxfDocument doc =
      parseDxfR12(inEntities("0\nLINE\n8\n__proto__\n10\n0\n20\n0\n11\n1\n21\n0\n" +
                             std::string("0\nCIRCLE\n8\nholes\n10\n0\n20\n0\n40\n1\n") +
                             "0\nLINE\n8\ntoString\n10\n0\n20\n0\n11\n1\n21\n0\n0\nTEXT\n1\nnote\n"));
  const DxfDocument mapped = mapDxfLayers(
      doc, {{"__proto__", "CUT"}, {"holes", "IGNORE"}, {"toString", "BEND"}, {"unused", "MARK"}});
  ASSERT_EQ(mapped.entities.size(), 2u);
  EXPECT_EQ(mapped.entities[0].layer, "CUT");
  EXPECT_EQ(mapped.entities[1].layer, "BEND");
  EXPECT_EQ(mapped.annotations.size(), 1u);
  EXPECT_EQ(mapped.warnings, doc.warnings);
  EXPECT_EQ(doc.entities[0].layer, "__proto__");  // the input is unchanged

  EXPECT_EQ(mappingRefusal(doc, {{"__proto__", "CUT"}, {"holes", "CUT"}}), "请指定图层用途：toString");
  EXPECT_EQ(mappingRefusal(doc, {{"__proto__", "CUT"}, {"holes", "cut"}, {"toString", "BEND"}}),
            "请指定图层用途：holes");
  EXPECT_EQ(mappingRefusal(doc, {{"__proto__", "IGNORE"}, {"holes", "IGNORE"}, {"toString", "IGNORE"}}),
            "至少指定一个有几何实体的CUT切割图层");
  EXPECT_EQ(mappingRefusal(doc, {{"__proto__", "MARK"}, {"holes", "BEND"}, {"toString", "CENTER"}}),
            "至少指定一个有几何实体的CUT切割图层");
}

TEST(DxfUtf8, StrictDecoding) {
  const char* NOT_UTF8 = "DXF 文本编码与 UTF-8 不符；请核对来源并重新导出";
  for (const std::string ok : {"", "abc", "中文", "\xEF\xBB\xBF", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF"})
    EXPECT_NO_THROW(requireDxfUtf8(ok)) << ok;
  for (const std::string bad : {"\xD6\xD0\xCE\xC4" /* GBK */, "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
                                "\xF4\x90\x80\x80", "\xE4\xB8", "\x80", "\xFF", "a\xF8\x88\x80\x80\x80"}) {
    try {
      requireDxfUtf8(bad);
      ADD_FAILURE() << "accepted";
    } catch (const GeometryError& e) {
      EXPECT_STREQ(e.what(), NOT_UTF8);
    }
  }
}

}  // namespace

namespace {

// Out of memory the front end answers with a sentence and exit code 1,
// never an abort: run under an address-space limit far below what the
// document needs.
TEST(DxfReadVerb, OutOfMemoryIsASentence) {
  const auto file =
      std::filesystem::temp_directory_path() / ("dxf-oom-" + std::to_string(::getpid()) + ".dxf");
  {
    std::ofstream out(file, std::ios::binary);
    out << "0\nSECTION\n2\nENTITIES\n";
    // Records of an ordinary size: within the reader's own limit, beyond the
    // address space. Texts, since the front end holds every annotation but
    // writes each entity out as it is read.
    for (int i = 0; i < 400000; ++i)
      out << "0\nTEXT\n8\nMARK\n10\n1.5\n20\n2.5\n40\n3.5\n1\nPART NUMBER 0001 OF MANY\n";
    out << "0\nLINE\n8\nCUT\n10\n1\n20\n2\n11\n3\n21\n4\n0\nENDSEC\n0\nEOF\n";
  }
  const std::string command = "prlimit --as=" + std::to_string(80 << 20) + " " + SM_CLI + " read-dxf " +
                              file.string() + " 2>&1 >/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string said;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) said.append(buf, n);
  const int status = pclose(pipe);
  std::filesystem::remove(file);
  EXPECT_EQ(said, "DXF 文件过大，内存不足以读取；请拆分图纸后再导入\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace

namespace {

struct Printed {
  int status = -1;
  std::string out;  // the standard output only
};

Printed readDxfVerb(const std::filesystem::path& file) {
  Printed p;
  FILE* pipe = popen((std::string(SM_CLI) + " read-dxf '" + file.string() + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return p;
  char buf[1 << 16];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) p.out.append(buf, n);
  const int raw = pclose(pipe);
  p.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return p;
}

// The front end writes each entity out as it reads it: what it prints is the
// reader's whole document as Json dumps it, and a refusal, even one met
// after many entities went by, prints nothing at all.
TEST(DxfReadVerb, PrintsTheWholeDocumentOrNothing) {
  std::string lines;
  for (int i = 0; i < 3000; ++i)
    lines += "0\nLINE\n8\nCUT\n10\n" + std::to_string(i) + ".125\n20\n0\n11\n1\n21\n-0.5\n";
  const std::string many = inEntities("0\nTEXT\n1\nmark\n" + lines + "0\nTEXT\n1\nlast\n");
  const std::string refusedLate = inEntities(lines + "0\nCIRCLE\n10\n0\n20\n0\n40\n0\n");
  const std::string unfinished = MM_HEADER + "0\nSECTION\n2\nENTITIES\n" + lines;
  // Over one 2 MB page of the read buffer, and not a whole number of them.
  std::string manyLines;
  for (int i = 0; i < 20; ++i) manyLines += lines;
  const std::string large = inEntities(manyLines + "0\nTEXT\n1\nlast\n");
  const auto dir = std::filesystem::temp_directory_path() / ("dxf-verb-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> files;
  for (const auto& [name, text] : {std::pair{"many.dxf", many},
                                   {"refused-late.dxf", refusedLate},
                                   {"unfinished.dxf", unfinished},
                                   {"large.dxf", large},
                                   {"empty.dxf", std::string()}}) {
    std::ofstream(dir / name, std::ios::binary) << text;
    files.push_back(dir / name);
  }
  for (const auto& entry : std::filesystem::directory_iterator(FIXTURES))
    if (entry.path().extension() == ".dxf") files.push_back(entry.path());
  for (const auto& file : files) {
    const Printed printed = readDxfVerb(file);
    if (printed.status == 0) {
      const std::string bytes = sm::testing::readBytes(file);
      // Files in a code page are decoded first: their text is not these bytes.
      const std::string encoding = dxfTextEncoding(bytes).encoding;
      if (encoding != "" && encoding != "utf-8") continue;
      EXPECT_EQ(printed.out, nlohmann::json(parseDxfR12(bytes)).dump() + "\n") << file;
    } else {
      EXPECT_EQ(printed.status, 1) << file;
      EXPECT_EQ(printed.out, "") << file;
    }
  }
  EXPECT_EQ(readDxfVerb(dir / "many.dxf").status, 0);
  EXPECT_EQ(readDxfVerb(dir / "refused-late.dxf").status, 1);
  EXPECT_EQ(readDxfVerb(dir / "unfinished.dxf").status, 1);
  EXPECT_EQ(readDxfVerb(dir / "large.dxf").status, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
