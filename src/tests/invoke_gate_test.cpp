// The gate before the dispatcher: the run's key, a command name, and an answer
// for every message the page can post, however malformed.
#include "invoke_gate.hpp"

#include <gtest/gtest.h>

#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace ovsm {
namespace {

using nlohmann::json;

// The run's key, 32 characters. The refused messages below each miss it: one drops it, one changes
// only its last character, one carries just its first 16 characters, and one gives a number
// instead of a string.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Hands out command bodies that share one run counter, so a test can prove that a refused message
// never reached any body.
struct Bodies {
  int runs = 0;
  CommandBodies make() {
    CommandBodies b;
    // Answers "v:" plus the key. The key "throws" raises a runtime_error and "no-memory" raises
    // bad_alloc, so the gate's handling of both exception kinds can be tested.
    b.secure_get = [this](const std::string& k) {
      ++runs;
      if (k == "throws") throw std::runtime_error("boom");
      if (k == "no-memory") throw std::bad_alloc();
      return Outcome::value("v:" + k);
    };
    // Answers the decoded byte count as text. One million array entries therefore come back as
    // "1000000", which shows every element arrived.
    b.save_file = [this](const std::string&, const Bytes& bytes, const std::string&) {
      ++runs;
      return Outcome::value(std::to_string(bytes.size()));
    };
    return b;
  }
};

// Parses the gate's reply. If the gate ever answered with text that is not JSON, the parse throws
// and the test fails.
json answer(Bodies& bodies, const std::string& message) {
  return json::parse(answer_invoke(message, kKey, bodies.make()));
}

// Puts the right key first, then the rest. For example, keyed(R"("cmd":5)") gives
// {"key":"<kKey>","cmd":5}.
std::string keyed(const std::string& rest) { return std::string(R"({"key":")") + kKey + "\"," + rest + "}"; }

TEST(InvokeGate, RunsOnlyCallsThatCarryTheRunsKey) {
  Bodies bodies;
  EXPECT_EQ(answer(bodies, keyed(R"("cmd":"secure_get","args":{"key":"k"})")),
            json::parse(R"({"ok":true,"v":"v:k"})"));
  EXPECT_EQ(bodies.runs, 1);

  // Every key fault, and every top-level value that is not an object, gets this exact answer, so
  // the whole object is compared.
  const json refused = {{"ok", false}, {"e", "invoke refused: missing or wrong invocation key"}};
  for (const std::string message : {R"({"cmd":"secure_get","args":{"key":"k"}})",
                                    R"({"key":"0123456789abcdef0123456789abcdee","cmd":"secure_get"})",
                                    R"({"key":"0123456789abcdef","cmd":"secure_get"})",
                                    R"({"key":1,"cmd":"secure_get"})", R"([1,2])", R"("text")", "null"}) {
    SCOPED_TRACE(message);
    EXPECT_EQ(answer(bodies, message), refused);
  }
  // Past the key, a cmd that is not a string and an unknown name each get their own message, but
  // neither runs a body, so the count stays 1.
  EXPECT_EQ(answer(bodies, keyed(R"("cmd":5)"))["e"], "invoke refused: no command name");
  EXPECT_EQ(answer(bodies, keyed(R"("cmd":"open_file")"))["e"], "Command open_file not found");
  EXPECT_EQ(bodies.runs, 1);
}

// Each of these once ended the program: the reader's out-of-range error for a
// number beyond a double escaped the handler.
TEST(InvokeGate, AnswersMessagesThatAreNotJson) {
  Bodies bodies;
  // The cases are empty text, a cut-off object, a bare number beyond a double, such numbers inside
  // arguments, a lone surrogate escape and a byte that is not UTF-8. The case with key "x" is
  // refused as bad JSON rather than for its key, so parsing comes before the key check.
  for (const std::string message :
       {std::string(""), std::string("{"), std::string("1e400"),
        keyed(R"("cmd":"save_file","args":{"name":"a.dxf","bytes":[1e400],"mime":""})"),
        std::string(R"({"key":"x","cmd":"save_file","args":{"bytes":[-1e999]}})"),
        std::string("{\"key\":\"\\ud800\"}"), std::string("{\"key\":\"\xff\"}")}) {
    SCOPED_TRACE(message);
    const json a = answer(bodies, message);
    EXPECT_EQ(a["ok"], false);
    EXPECT_TRUE(a["e"].get<std::string>().starts_with("invoke refused: the call is not valid JSON: ")) << a;
  }
  EXPECT_EQ(bodies.runs, 0);
}

TEST(InvokeGate, AnswersHugeAndDeeplyNestedArguments) {
  Bodies bodies;
  // 200000 nested brackets in an argument the body ignores must not stop secure_get from
  // answering.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  EXPECT_EQ(answer(bodies, keyed(R"("cmd":"secure_get","args":{"key":"k","x":)" + deep + "}"))["v"], "v:k");
  std::string many = "[";
  for (int i = 0; i < 1000000; ++i) many += i ? ",255" : "255";
  many += "]";
  EXPECT_EQ(answer(bodies,
                   keyed(R"("cmd":"save_file","args":{"name":"a.pdf","mime":"","bytes":)" + many + "}"))["v"],
            "1000000");
}

TEST(InvokeGate, ABodyThatThrowsStillAnswers) {
  Bodies bodies;
  // A thrown exception's message follows "invoke failed: ". For bad_alloc only the failure flag is
  // checked.
  EXPECT_EQ(answer(bodies, keyed(R"("cmd":"secure_get","args":{"key":"throws"})")),
            json::parse(R"({"ok":false,"e":"invoke failed: boom"})"));
  EXPECT_EQ(answer(bodies, keyed(R"("cmd":"secure_get","args":{"key":"no-memory"})"))["ok"], false);
}

}  // namespace
}  // namespace ovsm
