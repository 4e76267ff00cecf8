// The tree estimate that lets a read refuse a text before building it, held
// to the allocator's own count of what the built tree takes.
#include <gtest/gtest.h>
#include <malloc.h>

#include "sheetmetal/nesting/js_json.hpp"

namespace {

using sm::nesting::estimatedTreeBytes;
using sm::nesting::JsJsonError;
using sm::nesting::OrderedJson;
using sm::nesting::parseJsJson;

std::string repeated(const std::string& head, const std::string& record, size_t n, const std::string& tail) {
  std::string text = head;
  for (size_t i = 0; i < n; ++i) text += (i ? "," : "") + record;
  return text + tail;
}

// An object of `n` distinct keys.
std::string wide(size_t n) {
  std::string text = "{";
  for (size_t i = 0; i < n; ++i)
    text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}";
}

// Bytes the allocator has handed out, in its heap and in mapped blocks.
size_t inUse() {
  const auto m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Bytes in use while the parsed tree lives.
size_t treeBytes(const std::string& text) {
  const size_t before = inUse();
  const OrderedJson tree = parseJsJson(text);
  return inUse() - before;
}

TEST(JsJsonTree, EstimateCoversWhatTheTreeTakesWithoutFarOverstating) {
  const std::string longText(40, 'a');
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty objects", repeated("[", "{}", 200000, "]")},
      {"empty arrays", repeated("[", "[]", 200000, "]")},
      {"numbers", repeated("[", "0", 300000, "]")},
      {"short texts", repeated("[", "\"ab\"", 100000, "]")},
      {"long texts", repeated("[", "\"" + longText + "\"", 50000, "]")},
      {"escaped texts", repeated("[", "\"\\u00e9\\n" + longText + "\"", 50000, "]")},
      {"points", repeated("{\"p\":[", "{\"x\": 1234.5678, \"y\": -5.25}", 100000, "]}")},
      {"long keys", repeated("{", "\"" + longText + "\":[1,2,3]", 1, "}")},
      {"one long text", "\"" + std::string(5 << 20, 'x') + "\""},
      {"nested", std::string(60, '[') + std::string(60, ']')},
  };
  for (const auto& c : cases) {
    const uint64_t estimate = estimatedTreeBytes(c.text);
    const size_t taken = treeBytes(c.text);
    // A few blocks either way are the allocator's own bookkeeping.
    EXPECT_GE(estimate + 1024, taken) << c.name;
    EXPECT_LE(estimate, 2 * taken + 4096) << c.name;
  }
}

TEST(JsJsonTree, TreeBudgetRefusesBeforeReadingAndKeepsOtherRefusals) {
  const std::string dense = repeated("[", "{}", 100000, "]");
  const uint64_t need = estimatedTreeBytes(dense);
  EXPECT_NO_THROW(parseJsJson(dense, {64u << 20, 64, SIZE_MAX, need}));
  const auto kindOf = [](const std::string& text, uint64_t budget) {
    try {
      parseJsJson(text, {64u << 20, 64, SIZE_MAX, budget});
    } catch (const JsJsonError& e) {
      return static_cast<int>(e.kind);
    }
    return -1;
  };
  EXPECT_EQ(kindOf(dense, need - 1), JsJsonError::TooMany);
  // A deeper text is refused for its depth, whatever lies beyond it.
  EXPECT_EQ(kindOf(std::string(100000, '[') + std::string(100000, ']'), 1 << 20), JsJsonError::TooDeep);
  // Broken texts are still refused as not JSON, however the estimate saw them.
  for (const std::string broken : {"[1,2", "{\"a\" 1}", "\"abc", "[\"\\", "]", "{}}", "[1]x"})
    EXPECT_EQ(kindOf(broken, 1 << 20), JsJsonError::Syntax) << broken;
}

// JSON.parse semantics on a wide object: a repeated key keeps its first
// place and takes the last value, and reading stays linear.
TEST(JsJsonTree, WideObjectKeepsKeyOrderAndLastValue) {
  const size_t n = 200000;
  std::string text = wide(n);
  text.pop_back();
  text += ",\"key7\":\"last\",\"key150000\":null,\"fresh\":1}";
  const OrderedJson tree = parseJsJson(text);
  // Its key index is counted as if kept: the tree alone takes less.
  EXPECT_GE(estimatedTreeBytes(text), treeBytes(text));
  ASSERT_EQ(tree.size(), n + 1);
  auto it = tree.begin();
  for (size_t i = 0; i < n; ++i, ++it) ASSERT_EQ(it.key(), "key" + std::to_string(i));
  EXPECT_EQ(it.key(), "fresh");
  EXPECT_EQ(tree["key7"], "last");
  EXPECT_TRUE(tree["key150000"].is_null());
  EXPECT_EQ(tree["key8"], 8.0);
}

}  // namespace
