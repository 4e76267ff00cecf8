// The dispatcher against fake bodies: selection, argument reading, rejection
// texts, and the three kinds of answer.
#include "dispatcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ovsm {
namespace {

using nlohmann::json;

// Builds bodies that log their name and decoded arguments and return fixed outcomes, so a case can
// check both the answer and whether the body ran.
struct Recorder {
  std::vector<std::string> calls;  // body name and its decoded arguments
  CommandBodies bodies() {
    CommandBodies b;
    b.device_id_v2 = [this] { return note("device_id_v2", Outcome::value("k00")); };
    b.device_public_key = [this] { return note("device_public_key", Outcome::value("MFk=")); };
    b.sign_device_challenge = [this](const std::string& m) {
      return note("sign:" + m, Outcome::value("sig"));
    };
    // The key picks the outcome: absent gives none, bad gives an error and any other key gives an
    // empty value, covering all three answer kinds.
    b.secure_get = [this](const std::string& k) {
      return note("get:" + k, k == "absent" ? Outcome::none()
                              : k == "bad"  ? Outcome::error("坏")
                                            : Outcome::value(""));
    };
    b.secure_set = [this](const std::string& k, const std::string& v) {
      return note("set:" + k + "=" + v, Outcome::none());
    };
    b.secure_delete = [this](const std::string& k) { return note("delete:" + k, Outcome::none()); };
    // Bytes are listed as decimals, each followed by a comma, so [0,1,255] becomes 0,1,255, and an
    // empty array becomes an empty list.
    b.save_file = [this](const std::string& n, const Bytes& bytes, const std::string& mime) {
      std::string listed;
      for (auto x : bytes) listed += std::to_string(x) + ",";
      return note("save:" + n + "|" + listed + "|" + mime, Outcome::value("/tmp/" + n));
    };
    return b;
  }
  Outcome note(std::string call, Outcome answer) {
    calls.push_back(std::move(call));
    return answer;
  }
};

// answers counts how often the reply callback ran and outcome keeps the last reply; known is what
// dispatch_command returned.
struct Answer {
  bool known = false;
  int answers = 0;
  Outcome outcome;
};

// Parses the argument text and dispatches with fresh bodies, counting replies so that a missing or
// repeated answer shows up.
Answer dispatch(Recorder& recorder, std::string_view name, const std::string& args_text) {
  const json args = json::parse(args_text);
  Answer a;
  a.known = dispatch_command({name, args, [&](const Outcome& o) { ++a.answers, a.outcome = o; }},
                             recorder.bodies());
  return a;
}

struct Case {
  const char* name;
  const char* args;
  Outcome expected;
  const char* body_call;  // nullptr: the body must not run
};

// The rejection text names the argument key and the command, then gives the reason.
std::string rejected(const char* key, const char* command, const std::string& reason) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + reason;
}

// Every case expects one answer and either exactly the listed body call or none. Extra keys are
// ignored and whole floats such as 28.0 pass as bytes. Values outside 0..255, fractional floats,
// 256.0, strings, wrong types and missing or differently cased keys are refused. With both name
// missing and bytes bad, the missing name is reported.
TEST(DispatchCommand, AnswersEachCallOnceWithTheMappedOutcome) {
  const std::vector<Case> cases{
      {"device_id_v2", "{}", Outcome::value("k00"), "device_id_v2"},
      {"device_public_key", "{\"ignored\":1}", Outcome::value("MFk="), "device_public_key"},
      {"sign_device_challenge", R"({"message":"挑战"})", Outcome::value("sig"), "sign:挑战"},
      {"secure_get", R"({"key":"absent"})", Outcome::none(), "get:absent"},
      {"secure_get", R"({"key":"empty"})", Outcome::value(""), "get:empty"},
      {"secure_get", R"({"key":"bad"})", Outcome::error("坏"), "get:bad"},
      {"secure_set", R"({"key":"k","value":"v","extra":true})", Outcome::none(), "set:k=v"},
      {"secure_delete", R"({"key":"k"})", Outcome::none(), "delete:k"},
      {"save_file", R"({"name":"a.dxf","bytes":[0,1,255],"mime":""})", Outcome::value("/tmp/a.dxf"),
       "save:a.dxf|0,1,255,|"},
      {"save_file", R"({"name":"a.dxf","bytes":[28.0,0.0,255.0],"mime":""})", Outcome::value("/tmp/a.dxf"),
       "save:a.dxf|28,0,255,|"},
      {"save_file", R"({"name":"e.pdf","bytes":[],"mime":"application/pdf"})", Outcome::value("/tmp/e.pdf"),
       "save:e.pdf||application/pdf"},
      // Refusals: the body never runs.
      {"secure_set", R"({"key":"k"})",
       Outcome::error(rejected("value", "secure_set", "command secure_set missing required key value")),
       nullptr},
      {"secure_set", R"({"value":"v"})",
       Outcome::error(rejected("key", "secure_set", "command secure_set missing required key key")), nullptr},
      {"save_file", R"({"name":"a.dxf","bytes":[1]})",
       Outcome::error(rejected("mime", "save_file", "command save_file missing required key mime")), nullptr},
      {"save_file", R"({"name":"a.dxf","bytes":[256],"mime":""})",
       Outcome::error(rejected("bytes", "save_file", "invalid value: integer `256`, expected u8")), nullptr},
      {"save_file", R"({"name":"a.dxf","bytes":[-1],"mime":""})",
       Outcome::error(rejected("bytes", "save_file", "invalid value: integer `-1`, expected u8")), nullptr},
      {"save_file", R"({"name":"a.dxf","bytes":[1.5],"mime":""})",
       Outcome::error(rejected("bytes", "save_file", "invalid type: floating point `1.5`, expected u8")),
       nullptr},
      {"save_file", R"({"name":"a.dxf","bytes":[255.5],"mime":""})",
       Outcome::error(rejected("bytes", "save_file", "invalid type: floating point `255.5`, expected u8")),
       nullptr},
      {"save_file", R"({"name":"a.dxf","bytes":[256.0],"mime":""})",
       Outcome::error(rejected("bytes", "save_file", "invalid type: floating point `256.0`, expected u8")),
       nullptr},
      {"save_file", R"({"name":"a.dxf","bytes":"AAE=","mime":""})",
       Outcome::error(rejected("bytes", "save_file", "invalid type: string \"AAE=\", expected a sequence")),
       nullptr},
      {"save_file", R"({"bytes":[256]})",
       Outcome::error(rejected("name", "save_file", "command save_file missing required key name")), nullptr},
      {"secure_get", R"({"key":5})",
       Outcome::error(rejected("key", "secure_get", "invalid type: integer `5`, expected a string")),
       nullptr},
      {"secure_get", R"({"key":null})",
       Outcome::error(rejected("key", "secure_get", "invalid type: null, expected a string")), nullptr},
      {"sign_device_challenge", R"({"Message":"x"})",
       Outcome::error(rejected("message", "sign_device_challenge",
                               "command sign_device_challenge missing required key message")),
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    Recorder recorder;
    const Answer a = dispatch(recorder, c.name, c.args);
    EXPECT_TRUE(a.known);
    EXPECT_EQ(a.answers, 1);
    EXPECT_EQ(a.outcome.kind, c.expected.kind);
    EXPECT_EQ(a.outcome.text, c.expected.text);
    EXPECT_EQ(recorder.calls,
              c.body_call ? std::vector<std::string>{c.body_call} : std::vector<std::string>{});
  }
}

// Names must match exactly, letter case included. For an unknown name, dispatch_command returns
// false without replying or running a body, and the caller refuses it with unknown_command_text.
TEST(DispatchCommand, LeavesUnknownNamesUnansweredForTheHostToRefuse) {
  for (const char* name :
       {"Secure_get", "secure_gett", "secure_ge", "save_File", "", "device_id_v3", "open_file"}) {
    SCOPED_TRACE(name);
    Recorder recorder;
    const Answer a = dispatch(recorder, name, R"({"key":"k"})");
    EXPECT_FALSE(a.known);
    EXPECT_EQ(a.answers, 0);
    EXPECT_TRUE(recorder.calls.empty());
  }
  EXPECT_EQ(unknown_command_text("Secure_get"), "Command Secure_get not found");
}

}  // namespace
}  // namespace ovsm

namespace ovsm {
namespace {

// None gives v as null while an empty value gives an empty string, so the page can tell them
// apart. Errors carry e and ok false, with keys in sorted order and non-ASCII text written as is.
TEST(AnswerJson, KeepsNullEmptyTextAndErrorsApart) {
  EXPECT_EQ(answer_json(Outcome::none()), R"({"ok":true,"v":null})");
  EXPECT_EQ(answer_json(Outcome::value("")), R"({"ok":true,"v":""})");
  EXPECT_EQ(answer_json(Outcome::value("天\"")), R"({"ok":true,"v":"天\""})");
  EXPECT_EQ(answer_json(Outcome::error("文件名不合法")), R"({"e":"文件名不合法","ok":false})");
}

}  // namespace
}  // namespace ovsm
