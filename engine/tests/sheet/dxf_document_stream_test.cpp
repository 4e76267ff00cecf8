// The streamed document must be the very text the JSON tree dumps.
#include "sheetmetal/sheet/dxf_document_stream.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "dxf_test_files.hpp"
#include "sheetmetal/sheet/dxf_reader_json.hpp"

namespace {

using namespace sm::sheet;

std::string streamed(const DxfDocument& d) {
  std::ostringstream out;
  writeDxfDocumentJson(out, d);
  return out.str();
}

TEST(DxfDocumentStream, EveryFixtureThatReadsStreamsAsItsDump) {
  int read = 0;
  for (const auto& file :
       std::filesystem::directory_iterator(std::string(SM_SOURCE_DIR) + "/engine/tests/sheet/fixtures/dxf")) {
    DxfDocument d;
    try {
      d = parseDxfR12(requireDxfUtf8(sm::testing::readBytes(file.path())));
    } catch (const std::exception&) {
      continue;  // refusals print no document
    }
    ++read;
    EXPECT_EQ(streamed(d), Json(d).dump()) << file.path();
  }
  EXPECT_GT(read, 0);
}

// What fixtures rarely hold: every entity kind and optional member, texts
// needing escapes, numbers at the edges of the shortest form, non-finite ones.
TEST(DxfDocumentStream, EdgeContentStreamsAsItsDump) {
  DxfDocument d;
  d.unitsDeclared = true;
  SheetEntity line{"LINE", "CUT \"a\\b\" \x01\t\n 图层", {{-0.0, 1e21}, {5e-324, 0.1 + 0.2}}};
  SheetEntity arc{"ARC", "BEND", {{1, 2}, {3, 4}}, 10, -20, 2.5, 0, 90, true};
  SheetEntity circle{"CIRCLE", "CUT", {{1e-7, 123456.789}}, 1e-7, 123456.789, 1e100};
  SheetEntity poly{"POLYLINE", "MARK", {{0, 0}, {1, 0}, {1, 1}}};
  poly.closed = true;
  poly.bulges = {0, 0.41421356237309503, -1};
  SheetEntity odd{"LINE", "", {{NAN, INFINITY}}, INFINITY};
  d.entities = {line, arc, circle, poly, odd};
  d.annotations = {{1.5, -2, 3.5, "标注 \"x\"\r", 45, "middle"}, {0, 0, 0, "", NAN, "start"}};
  d.warnings = {"跳过 1 个 SPLINE", "\x7f"};
  EXPECT_EQ(streamed(d), Json(d).dump());
  EXPECT_EQ(streamed(DxfDocument{}), Json(DxfDocument{}).dump());
}

}  // namespace
