#include "sheetmetal/machine/exporters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace {

using namespace sm::machine;
using sm::nesting::NestingLayout;
using sm::sheet::SheetEntity;
using Json = nlohmann::json;

SheetEntity rect(double x, double y, double w, double h, const char* layer = "CUT") {
  SheetEntity e{"POLYLINE", layer, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
  e.closed = true;
  return e;
}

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
  EXPECT_EQ(d.text.rfind("G21\r\nG90\r\nG17\r\nM5\r\n(PATH 1)\r\n", 0), 0u);
}

// Machine zero follows the box of the cut paths, not the sheet. With a kerf
// the offset points lie on the 0.0001 mm grid, so a written digit may flip
// where the grid value is a tie at 0.001 mm: those programs agree line by
// line within one output step.
TEST(DeviceExport, MovingAllPartsKeepsTheProgram) {
  for (const char* corner : {"bottom-left", "top-right"}) {
    const Json exact = {{"startCorner", corner}};
    EXPECT_EQ(deviceExport(twoParts(0, 0), exact).text, deviceExport(twoParts(50, 50), exact).text) << corner;
    const Json kerf = {{"kerf", 1.5}, {"startCorner", corner}};
    std::istringstream a(deviceExport(twoParts(0, 0), kerf).text),
        b(deviceExport(twoParts(50, 50), kerf).text);
    std::string la, lb;
    while (std::getline(a, la)) {
      ASSERT_TRUE(std::getline(b, lb));
      if (la == lb) continue;
      double xa, ya, xb, yb;
      ASSERT_EQ(std::sscanf(la.c_str(), "G%*d X%lf Y%lf", &xa, &ya), 2) << la;
      ASSERT_EQ(std::sscanf(lb.c_str(), "G%*d X%lf Y%lf", &xb, &yb), 2) << lb;
      EXPECT_LE(std::fabs(xa - xb), 0.0010001) << la << " / " << lb;
      EXPECT_LE(std::fabs(ya - yb), 0.0010001) << la << " / " << lb;
    }
    EXPECT_FALSE(std::getline(b, lb));
  }
}

TEST(DeviceExport, NetContourDrawingForLaserSoftware) {
  const Json config = {{"machineType", "laser"}, {"postprocessor", "laser-cypcut"}};
  const DeviceProgram d = deviceExport(twoParts(0, 0), config);
  EXPECT_EQ(d.extension, "dxf");
  EXPECT_EQ(d.mime, "application/dxf");
  EXPECT_NE(d.text.find("CUT"), std::string::npos);
  EXPECT_EQ(d.text.find("BEND"), std::string::npos);
  Json kerf = config;
  kerf["kerf"] = 0.2;
  try {
    deviceExport(twoParts(0, 0), kerf);
    ADD_FAILURE() << "kerf accepted";
  } catch (const MachineError& e) {
    EXPECT_STREQ(e.what(), "CypCut DXF 为净轮廓；请将 App 割缝设为 0，并在 CypCut 中设置割缝补偿");
  }
}

TEST(DeviceExport, ConfigurationIsValidatedFirst) {
  try {
    deviceExport(twoParts(0, 0), {{"machineType", "laser"}, {"postprocessor", "plasma-generic"}});
    ADD_FAILURE() << "accepted";
  } catch (const MachineError& e) {
    EXPECT_STREQ(e.what(), "设备类型与后处理不一致");
  }
}

}  // namespace
