// Whatever a request holds, the boundary answers with one of our sentences:
// a library's text (the JSON library's, the standard library's, the polygon
// library's) never reaches a user.
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "entries.hpp"
#include "sheetmetal/catalogue/values.hpp"
#include "sheetmetal/documents/document_error.hpp"
#include "sheetmetal/drawing/dwg.hpp"
#include "sheetmetal/geometry/clipper_adapter.hpp"
#include "sheetmetal/kernel/common.hpp"
#include "sheetmetal/machine/postprocessors.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/utf8_text.hpp"

namespace {

using Json = nlohmann::json;

std::string messageOf(const std::string& entry, const std::string& request) {
  const Json answer = Json::parse(sm::api::callEntry(entry, request));
  EXPECT_EQ(answer["ok"], false) << entry << " " << request.substr(0, 120);
  return answer.value("message", "");
}

bool isSentence(const std::string& m) {
  bool wide = false;
  for (unsigned char c : m) wide = wide || c >= 0x80;
  return wide && sm::isUtf8(m);
}

TEST(BoundaryMessages, HostileRequestsGetOurSentences) {
  struct Case {
    const char* entry;
    std::string request;
  };
  const Case cases[] = {
      {"nesting.addEntities", R"({"handle":"x","entities":"y"})"},
      {"nesting.autoNest", R"({"handle":[1,2]})"},
      {"sheet.componentDxf", R"({"k":"t1","vals":{"t1_Cm":5},"unit":7})"},
      {"sheet.segments", R"({"entity":{"type":"LINE","points":[{"x":"a"}]}})"},
      {"nesting.deserialize", R"({"text":7})"},
      {"run", R"({"k":"t1","vals":{"t1_Cm":"\ud800"}})"},
      {"no.such\xFF", "{}"},
      {"run", "{\"k\":\"t1\xFF\"}"},
  };
  for (const auto& c : cases) {
    const std::string m = messageOf(c.entry, c.request);
    EXPECT_TRUE(isSentence(m)) << c.entry << " " << c.request << " -> " << m;
  }
}

// The boundary decides by an exception's type, never by its text: every
// area's refusal passes as it is, in whatever letters, and anything else gets
// our generic sentence even when its text looks like one of ours.
TEST(BoundaryMessages, DecidesByTypeNotByText) {
  const std::string internal = "引擎内部错误";
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string message;
  };
  const Case cases[] = {
      {"kernel refusal", [] { throw sm::kernel::KernelError("环缝搭接必须为非负数"); },
       "环缝搭接必须为非负数"},
      {"sheet refusal in ASCII", [] { throw sm::sheet::GeometryError("DXF R12"); }, "DXF R12"},
      {"nesting refusal", [] { throw sm::nesting::NestingError("排版间距无效"); }, "排版间距无效"},
      {"machine refusal", [] { throw sm::machine::MachineError("设备类型无效"); }, "设备类型无效"},
      {"catalogue refusal", [] { throw sm::catalogue::CountError(); }, "数量必须填整数"},
      {"drawing refusal", [] { throw sm::drawing::DrawingError("图号只能是 1 或 2"); }, "图号只能是 1 或 2"},
      {"documents refusal", [] { throw sm::documents::DocumentError("图片无效"); }, "图片无效"},
      {"request refusal", [] { throw sm::api::RequestError("缺少构件编号 k"); }, "缺少构件编号 k"},
      {"malformed request", [] { (void)Json::parse("{\"a\":1}").at("b"); }, "引擎请求数据无效"},
      {"memory", [] { throw std::bad_alloc(); },
       "计算引擎内存不足，这一步没有完成；请关闭大的图纸或工程后重试"},
      {"index past the end", [] { (void)std::vector<int>{}.at(3); }, internal},
      {"broken invariant", [] { throw std::logic_error("path without segments"); }, internal},
      {"plain error in our language", [] { throw std::runtime_error("排版工程不是有效JSON"); }, internal},
      {"polygon library", [] { throw ClipperLib::clipperException("Coordinate outside allowed range"); },
       internal},
  };
  for (const auto& c : cases) {
    try {
      c.fault();
      ADD_FAILURE() << c.name << " did not throw";
    } catch (const std::exception& e) {
      EXPECT_EQ(sm::api::userMessage(e), c.message) << c.name;
    }
  }
}

// The standard error stream caught for the length of a test.
class CaughtLog {
 public:
  CaughtLog() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CaughtLog() { std::cerr.rdbuf(old_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// An internal fault reaches the user as the generic sentence and the log with
// its cause; a refusal meant for the user is not a fault and is not logged.
TEST(BoundaryMessages, InternalFaultsAreLoggedWithTheirCause) {
  std::string fault, refusal, log;
  {
    CaughtLog caught;
    fault = sm::api::reportedMessage(std::out_of_range("vector::_M_range_check: 3 >= 0"));
    refusal = sm::api::reportedMessage(sm::nesting::NestingError("排版间距无效"));
    log = caught.text();
  }
  EXPECT_EQ(fault, "引擎内部错误");
  EXPECT_EQ(refusal, "排版间距无效");
  EXPECT_NE(log.find("vector::_M_range_check: 3 >= 0"), std::string::npos) << log;
  EXPECT_EQ(log.find("排版间距无效"), std::string::npos) << log;
}

// A project request is refused by its length before it is parsed.
TEST(BoundaryMessages, OversizeProjectRequestIsRefusedUnread) {
  const std::string request =
      "{\"text\":\"" + std::string(2 * sm::nesting::MAX_PROJECT_BYTES + 8192, ' ') + "\"}";
  EXPECT_EQ(messageOf("nesting.deserialize", request), sm::nesting::PROJECT_TOO_LARGE);
}

}  // namespace
