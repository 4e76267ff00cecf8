// The documents entry points through the JSON boundary, from the case table
// that the node tests also run against the WebAssembly build.
#include <gtest/gtest.h>

#include <fstream>

#include "entries.hpp"

namespace sm::api {
namespace {

// Reads the case table from the source tree at run time, so this test needs SM_SOURCE_DIR to point
// at the checkout.
Json boundaryCases() {
  std::ifstream f(std::string(SM_SOURCE_DIR) + "/engine/tests/documents/boundary_cases.json");
  return Json::parse(f);
}

TEST(DocumentsEntries, CaseTableAnswers) {
  const Json cases = boundaryCases();
  // An empty or non-array table would let the loop below pass without checking anything.
  ASSERT_TRUE(cases.is_array() && !cases.empty());
  for (const Json& c : cases) {
    // Label for failure messages; the arguments are cut to 120 characters so that large payloads
    // such as image data stay readable in the log.
    const std::string what = c["entry"].get<std::string>() + " " + c["args"].dump().substr(0, 120);
    const Json answer = Json::parse(callEntry(c["entry"], c["args"].dump()));
    const Json& expect = c["expect"];
    // A case that expects "message" wants a refusal with exactly that text. Any other case must
    // succeed, and it must also return "value" unchanged when one is given.
    if (expect.contains("message")) {
      EXPECT_FALSE(answer["ok"].get<bool>()) << what;
      EXPECT_EQ(answer.value("message", ""), expect["message"]) << what;
    } else {
      ASSERT_TRUE(answer["ok"].get<bool>()) << what << " " << answer.dump();
      if (expect.contains("value")) EXPECT_EQ(answer["value"], expect["value"]) << what;
    }
  }
}

TEST(DocumentsEntries, PdfBytesComeBackAsBase64OfTheWholeFile) {
  Json args;
  for (const Json& c : boundaryCases())
    if (c["entry"] == "documents.pdf" && c["expect"].contains("sameInBothBuilds")) args = c["args"];
  ASSERT_TRUE(args.is_object());
  const Json answer = Json::parse(callEntry("documents.pdf", args.dump()));
  ASSERT_TRUE(answer["ok"].get<bool>());
  const std::string b64 = answer["value"]["data"];
  EXPECT_EQ(b64.substr(0, 20), "JVBERi0xLjQKJeLjz9MK");  // %PDF-1.4 and the binary comment
  // Four base64 characters carry three bytes, less one for each trailing '='. For example, 20
  // characters ending in "==" decode to 20 / 4 * 3 - 2 = 13 bytes, and size must report that
  // count.
  EXPECT_EQ(answer["value"]["size"].get<std::size_t>(), b64.size() / 4 * 3 - (b64.end()[-1] == '=') - (b64.end()[-2] == '='));
}

}  // namespace
}  // namespace sm::api
