/*
 * Checks the device exporters from start to finish. Layouts made of rectangles and bend lines go
 * through deviceExport, laserExport, plasmaExport, autoView and autoDxf. The tests check the
 * returned text, extension and MIME type, which layers reach the output, the order parts are cut
 * in, and which refusal comes out. The partsInOrder helper reads a program back to find the part
 * each path starts on. Several tests compare two exports for equality, so they rely on the same
 * layout and configuration always giving the same text.
 */
#include "sheetmetal/machine/exporters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace {

using namespace sm::machine;
using sm::nesting::NestingLayout;
using sm::sheet::SheetEntity;
using Json = nlohmann::json;

// The four corners run counter-clockwise from (x, y). closed is set so the polyline counts as a
// contour, not as an open cut line.
SheetEntity rect(double x, double y, double w, double h, const char* layer = "CUT") {
  SheetEntity e{"POLYLINE", layer, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
  e.closed = true;
  return e;
}

// Part a is a 60 by 40 mm plate with a BEND line across it at y = 30 + dy. Part b is a 30 mm
// square 30 mm to its right. dx and dy shift both parts together, so tests can compare the same
// parts at two places on a 500 mm sheet; twoParts(50, 50) puts a's corner at (60, 60).
NestingLayout twoParts(double dx, double dy) {
  NestingLayout layout(sm::sheet::Stock{500, 500});
  layout.addEntities(
      {rect(10 + dx, 10 + dy, 60, 40), SheetEntity{"LINE", "BEND", {{10 + dx, 30 + dy}, {70 + dx, 30 + dy}}}},
      "a");
  layout.addEntities({rect(100 + dx, 10 + dy, 30, 30)}, "b");
  return layout;
}

TEST(DeviceExport, ProgramExtensionAndMime) {
  const DeviceProgram d = deviceExport(twoParts(0, 0), {{"fileExtension", "nc"}, {"kerf", 0.2}});
  EXPECT_EQ(d.extension, "nc");
  EXPECT_EQ(d.mime, "text/plain");
  // The program must open with the metric, absolute and XY-plane words and the tool-off word
  // before the first path, with CRLF line ends. rfind from position 0 tests only the prefix.
  EXPECT_EQ(d.text.rfind("G21\r\nG90\r\nG17\r\nM5\r\n(PATH 1)\r\n", 0), 0u);
}

// Machine zero follows the box of the cut paths, not the sheet. With a kerf
// the offset points lie on the 0.0001 mm grid, so a written digit may flip
// where the grid value is a tie at 0.001 mm: those programs agree line by
// line within one output step.
TEST(DeviceExport, MovingAllPartsKeepsTheProgram) {
  for (const char* corner : {"bottom-left", "top-right"}) {
    const Json exact = {{"startCorner", corner}};
    // Without kerf the two texts must match exactly, for both corners, because coordinates are
    // taken from the parts' box.
    EXPECT_EQ(deviceExport(twoParts(0, 0), exact).text, deviceExport(twoParts(50, 50), exact).text) << corner;
    const Json kerf = {{"kerf", 1.5}, {"startCorner", corner}};
    std::istringstream a(deviceExport(twoParts(0, 0), kerf).text),
        b(deviceExport(twoParts(50, 50), kerf).text);
    std::string la, lb;
    // A line that differs must be a move whose X and Y differ by at most one 0.001 mm step. The
    // extra 0.0000001 absorbs binary error from parsing the printed decimals.
    while (std::getline(a, la)) {
      ASSERT_TRUE(std::getline(b, lb));
      if (la == lb) continue;
      double xa, ya, xb, yb;
      ASSERT_EQ(std::sscanf(la.c_str(), "G%*d X%lf Y%lf", &xa, &ya), 2) << la;
      ASSERT_EQ(std::sscanf(lb.c_str(), "G%*d X%lf Y%lf", &xb, &yb), 2) << lb;
      EXPECT_LE(std::fabs(xa - xb), 0.0010001) << la << " / " << lb;
      EXPECT_LE(std::fabs(ya - yb), 0.0010001) << la << " / " << lb;
    }
    // After a ends, b must also be at its end, so both programs have the same number of lines.
    EXPECT_FALSE(std::getline(b, lb));
  }
}

// With the laser-cypcut postprocessor the export is a DXF holding the CUT contours but not the
// BEND line. A nonzero kerf is refused with MachineError, and the message is compared exactly.
TEST(DeviceExport, NetContourDrawingForLaserSoftware) {
  const Json config = {{"machineType", "laser"}, {"postprocessor", "laser-cypcut"}};
  const DeviceProgram d = deviceExport(twoParts(0, 0), config);
  EXPECT_EQ(d.extension, "dxf");
  EXPECT_EQ(d.mime, "application/dxf");
  EXPECT_NE(d.text.find("CUT"), std::string::npos);
  EXPECT_EQ(d.text.find("BEND"), std::string::npos);
  Json kerf = config;
  kerf["kerf"] = 0.2;
  // If deviceExport returns, ADD_FAILURE marks the test as failed. The message is compared only
  // when MachineError is thrown; any other exception propagates to gtest.
  try {
    deviceExport(twoParts(0, 0), kerf);
    ADD_FAILURE() << "kerf accepted";
  } catch (const MachineError& e) {
    EXPECT_STREQ(e.what(), "CypCut DXF 为净轮廓；请将 App 割缝设为 0，并在 CypCut 中设置割缝补偿");
  }
}

// The part (by its slot of 50 mm along the row) each "(PATH n)" starts on, in
// program order.
std::vector<int> partsInOrder(const std::string& text) {
  std::vector<int> slots;
  std::istringstream in(text);
  std::string line;
  bool next = false;
  while (std::getline(in, line)) {
    double x, y;
    // Only the G0 line right after a "(PATH n)" marker is read. Parts sit every 50 mm from x = 10,
    // and the bottom-left origin is the box's minX of 10, so part i spans machine X from 50i to
    // 50i + 40. floor((x + 5) / 50) then gives i for any start on it; for example, X = 90 gives 1.
    if (next && std::sscanf(line.c_str(), "G0 X%lf Y%lf", &x, &y) == 2)
      slots.push_back(static_cast<int>(std::floor((x + 5) / 50)));
    // next is recomputed on every line, so only the line directly after a marker is read.
    next = line.rfind("(PATH ", 0) == 0;
  }
  return slots;
}

// A part's source names the component instance (set) it came from. Every part here uses the same
// cut piece id.
Json sourceOf(const char* set) { return {{"componentInstanceId", set}, {"cutPieceId", "p"}}; }

// Two sets laid out in turn along one row: a1 b1 a2 b2.
NestingLayout interleaved(bool withSources) {
  NestingLayout layout(sm::sheet::Stock{500, 200});
  const char* ids[] = {"a1", "b1", "a2", "b2"};
  for (int i = 0; i < 4; ++i) {
    auto& p = layout.addEntities({rect(10 + 50 * i, 10, 40, 40)}, ids[i]);
    // Odd slots belong to set B and even slots to set A, so along the row the sets alternate A B A
    // B.
    if (withSources) p.source = sourceOf(i % 2 ? "B" : "A");
  }
  return layout;
}

TEST(DeviceExport, InterleavedSetsAreCutSetBySet) {
  const Json config = {{"startCorner", "bottom-left"}};
  // With sources, the parts are grouped by set: A's slots 0 and 2 come before B's slots 1 and 3.
  // Without sources, the parts are cut along the row as placed.
  EXPECT_EQ(partsInOrder(deviceExport(interleaved(true), config).text), (std::vector<int>{0, 2, 1, 3}));
  EXPECT_EQ(partsInOrder(deviceExport(interleaved(false), config).text), (std::vector<int>{0, 1, 2, 3}));
}

TEST(DeviceExport, AutomaticViewKeepsCutAndBendOnly) {
  NestingLayout layout(sm::sheet::Stock{500, 500});
  auto& part = layout.addEntities({rect(10, 10, 60, 40), SheetEntity{"LINE", "BEND", {{10, 30}, {70, 30}}},
                                   SheetEntity{"LINE", "MARK", {{20, 20}, {30, 20}}}, rect(20, 15, 5, 5, "TEXT")},
                                  "a");
  part.source = sourceOf("A");
  layout.cutOrder = std::vector<std::string>{"a"};
  // autoView returns a copy that keeps only the CUT and BEND entities, in their original order.
  // The part's source, cutOrder and stock carry over unchanged.
  const NestingLayout view = autoView(layout);
  ASSERT_EQ(view.parts.size(), 1u);
  std::vector<std::string> layers;
  for (const auto& e : *view.parts[0].entities) layers.push_back(e.layer);
  EXPECT_EQ(layers, (std::vector<std::string>{"CUT", "BEND"}));
  EXPECT_EQ(view.parts[0].source, sourceOf("A"));
  EXPECT_EQ(view.cutOrder, layout.cutOrder);
  EXPECT_EQ(view.stock.width, 500);
  // The original keeps every layer.
  EXPECT_EQ(layout.parts[0].entities->size(), 4u);
  // autoDxf draws the same filtered view: BEND appears, while MARK and TEXT do not.
  const std::string dxf = autoDxf(layout, Json::object());
  EXPECT_NE(dxf.find("BEND"), std::string::npos);
  EXPECT_EQ(dxf.find("MARK"), std::string::npos);
  EXPECT_EQ(dxf.find("TEXT"), std::string::npos);
}

TEST(DeviceExport, DrawingWithCommonEdgeIsValidatedFirst) {
  NestingLayout layout(sm::sheet::Stock{500, 500});
  // Part a spans x 10 to 70 and part b spans x 40 to 100, so the two parts overlap. The plain
  // drawing is still written, but with commonEdge set the layout is checked first.
  layout.addEntities({rect(10, 10, 60, 40)}, "a");
  layout.addEntities({rect(40, 20, 60, 40)}, "b");
  EXPECT_NE(autoDxf(layout, Json::object()).find("CUT"), std::string::npos);
  try {
    autoDxf(layout, {{"commonEdge", true}});
    ADD_FAILURE() << "overlap written";
  } catch (const std::exception& e) {
    // rfind at 0 tests only that the message begins with PARTS_OVERLAP, so the rest of the message
    // may name the parts.
    EXPECT_EQ(std::string(e.what()).rfind(sm::nesting::PARTS_OVERLAP, 0), 0u) << e.what();
  }
}

TEST(DeviceExport, LaserAndPlasmaExportersChooseTheirOutput) {
  const Json laser = {{"machineType", "laser"}, {"power", 800}, {"powerMaximum", 1000}};
  const DeviceProgram d = deviceExport(twoParts(0, 0), laser);
  // laserExport with power settings gives the same text as deviceExport with machineType laser,
  // and plasmaExport gives the same text as the default. The M3 word carries S800 from power.
  EXPECT_NE(d.text.find("\r\nM3 S800\r\n"), std::string::npos);
  EXPECT_EQ(laserExport(twoParts(0, 0), {{"power", 800}, {"powerMaximum", 1000}}), d.text);
  EXPECT_EQ(plasmaExport(twoParts(0, 0), Json::object()), deviceExport(twoParts(0, 0), Json::object()).text);
  EXPECT_EQ(laserExport(twoParts(0, 0), {{"postprocessor", "laser-cypcut"}}),
            deviceExport(twoParts(0, 0), {{"machineType", "laser"}, {"postprocessor", "laser-cypcut"}}).text);
  // Each exporter refuses a postprocessor of the other machine type. The expected message differs
  // from the one in ConfigurationIsValidatedFirst.
  for (const auto& [fn, post] :
       {std::pair{&plasmaExport, "laser-generic"}, std::pair{&laserExport, "plasma-generic"}}) {
    try {
      fn(twoParts(0, 0), {{"postprocessor", post}, {"power", 800}, {"powerMaximum", 1000}});
      ADD_FAILURE() << post << " accepted";
    } catch (const MachineError& e) {
      EXPECT_STREQ(e.what(), "设备类型与后处理配置不一致");
    }
  }
}

TEST(DeviceExport, ConfigurationIsValidatedFirst) {
  try {
    // A laser machine type with a plasma postprocessor is refused with the same message
    // machineConfig gives for this pair.
    deviceExport(twoParts(0, 0), {{"machineType", "laser"}, {"postprocessor", "plasma-generic"}});
    ADD_FAILURE() << "accepted";
  } catch (const MachineError& e) {
    EXPECT_STREQ(e.what(), "设备类型与后处理不一致");
  }
}

}  // namespace
