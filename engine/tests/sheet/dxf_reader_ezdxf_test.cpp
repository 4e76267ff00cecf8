// Drawings written by ezdxf read to exactly the numbers ezdxf reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "../temp_folder.hpp"
#include "dxf_test_files.hpp"
#include "sheetmetal/sheet/dxf_reader.hpp"

namespace {

using namespace sm::sheet;
using Json = nlohmann::json;
namespace fs = std::filesystem;

const std::string SCRIPT = std::string(SM_SOURCE_DIR) + "/engine/tests/sheet/ezdxf_drawings.py";

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  pclose(pipe);
  return out;
}

class EzdxfDrawings : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = sm::testing::freshTempFolder();
    expected_ = Json::parse(run("/usr/bin/python3 " + SCRIPT + " " + folder_.string()), nullptr, false);
  }
  static inline fs::path folder_;
  static inline Json expected_;
};

void expectPoints(const std::vector<Point>& got, const Json& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i]["x"].get<double>()) << i;
    EXPECT_EQ(got[i].y, want[i]["y"].get<double>()) << i;
  }
}

void expectEntity(const SheetEntity& e, const Json& w) {
  EXPECT_EQ(e.type, w["type"]);
  EXPECT_EQ(e.layer, w["layer"]);
  if (w.contains("points")) expectPoints(e.points, w["points"]);
  if (w["type"] == "CIRCLE" || w["type"] == "ARC") {
    EXPECT_EQ(e.x, w["x"].get<double>());
    EXPECT_EQ(e.y, w["y"].get<double>());
    EXPECT_EQ(e.points[0].x, e.x);
    EXPECT_EQ(e.r, w["r"].get<double>());
  }
  if (w["type"] == "ARC") {
    EXPECT_EQ(e.a0, w["a0"].get<double>());
    EXPECT_EQ(e.a1, w["a1"].get<double>());
    EXPECT_FALSE(e.clockwise);
  }
  if (w["type"] == "POLYLINE") {
    EXPECT_EQ(e.closed, w["closed"].get<bool>());
    EXPECT_EQ(e.bulges, w["bulges"].get<std::vector<double>>());
  }
}

TEST_F(EzdxfDrawings, R12LinesArcsCirclesAndBulgedPolylines) {
  ASSERT_TRUE(expected_.is_object()) << "ezdxf did not answer";
  const Json& want = expected_["r12"];
  const DxfDocument doc = parseDxfR12(requireDxfUtf8(sm::testing::readBytes(folder_ / "r12.dxf")));
  EXPECT_FALSE(doc.unitsDeclared);  // R12 has no $INSUNITS
  ASSERT_EQ(doc.entities.size(), want["entities"].size());
  for (size_t i = 0; i < doc.entities.size(); ++i) expectEntity(doc.entities[i], want["entities"][i]);
}

TEST_F(EzdxfDrawings, R2000LightweightPolylineAndAlignedText) {
  ASSERT_TRUE(expected_.is_object()) << "ezdxf did not answer";
  const Json& want = expected_["r2000"];
  EXPECT_EQ(want["insunits"], 4);
  const DxfDocument doc = parseDxfR12(requireDxfUtf8(sm::testing::readBytes(folder_ / "r2000.dxf")));
  EXPECT_TRUE(doc.unitsDeclared);
  ASSERT_EQ(doc.entities.size(), 1u);
  const Json& lw = want["entities"][0];
  EXPECT_EQ(lw["flags"], 129);
  EXPECT_EQ(lw["count"], doc.entities[0].points.size());
  expectEntity(doc.entities[0], lw);
  ASSERT_EQ(doc.annotations.size(), want["texts"].size());
  for (size_t i = 0; i < doc.annotations.size(); ++i) {
    const SheetAnnotation& a = doc.annotations[i];
    const Json& t = want["texts"][i];
    EXPECT_EQ(a.text, t["text"]);
    EXPECT_EQ(a.height, t["height"].get<double>());
    EXPECT_EQ(a.angle, t["angle"].get<double>());
    EXPECT_EQ(a.x, t["x"].get<double>());
    EXPECT_EQ(a.y, t["y"].get<double>());
    const int h = t["halign"];
    EXPECT_EQ(a.anchor, h == 2 ? "end" : h == 1 ? "middle" : "start");
  }
  EXPECT_EQ(doc.warnings, std::vector<std::string>(3, "非切割实体 TEXT 未进入切割路径"));
}

}  // namespace
