// Whatever a request holds, the boundary answers with one of our sentences:
// a library's text (the JSON library's, the standard library's, the polygon
// library's) never reaches a user.
#include <gtest/gtest.h>

#include "entries.hpp"
#include "sheetmetal/nesting/project_file.hpp"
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

// The polygon library's range refusal is answered as the geometry's own.
TEST(BoundaryMessages, LibraryExceptionsAreTranslated) {
  EXPECT_EQ(sm::api::userMessage(std::runtime_error("Coordinate outside allowed range")),
            "几何坐标超出有效范围");
  EXPECT_EQ(sm::api::userMessage(std::bad_alloc()), "计算引擎内存不足，这一步没有完成；请关闭大的图纸或工程后重试");
  EXPECT_EQ(sm::api::userMessage(std::out_of_range("vector::_M_range_check")), "引擎内部错误");
  EXPECT_EQ(sm::api::userMessage(std::runtime_error("排版工程不是有效JSON")), "排版工程不是有效JSON");
}

// A project request is refused by its length before it is parsed.
TEST(BoundaryMessages, OversizeProjectRequestIsRefusedUnread) {
  const std::string request =
      "{\"text\":\"" + std::string(2 * sm::nesting::MAX_PROJECT_BYTES + 8192, ' ') + "\"}";
  EXPECT_EQ(messageOf("nesting.deserialize", request), sm::nesting::PROJECT_TOO_LARGE);
}

}  // namespace
