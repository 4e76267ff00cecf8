#include "invoke_gate.hpp"

#include <openssl/crypto.h>

#include <exception>
#include <nlohmann/json.hpp>

#include "dispatcher.hpp"

namespace ovsm {
namespace {

using nlohmann::json;

bool same_secret(const std::string& given, std::string_view expected) {
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

std::string refused(const std::string& why) { return answer_json(Outcome::error("invoke refused: " + why)); }

std::string dispatch_checked_call(const json& call, std::string_view invoke_key,
                                  const CommandBodies& bodies) {
  const auto key = call.find("key");
  if (key == call.end() || !key->is_string() || !same_secret(key->get<std::string>(), invoke_key))
    return refused("missing or wrong invocation key");
  const auto cmd = call.find("cmd");
  if (cmd == call.end() || !cmd->is_string()) return refused("no command name");
  const std::string name = cmd->get<std::string>();
  static const json kNoArguments = json::object();
  const auto args = call.find("args");
  const json& arguments = args != call.end() ? *args : kNoArguments;
  std::string reply;
  const bool known =
      dispatch_command({name, arguments, [&](const Outcome& o) { reply = answer_json(o); }}, bodies);
  return known ? reply : answer_json(Outcome::error(unknown_command_text(name)));
}

}  // namespace

std::string answer_invoke(std::string_view message, std::string_view invoke_key,
                          const CommandBodies& bodies) {
  json call;
  try {
    call = json::parse(message);
  } catch (const json::exception& e) {
    // Not only syntax: a number too large for a double (1e400) is the reader's
    // out-of-range error, and a lone surrogate its parse error.
    return refused(std::string("the call is not valid JSON: ") + e.what());
  }
  if (!call.is_object()) return refused("missing or wrong invocation key");
  try {
    return dispatch_checked_call(call, invoke_key, bodies);
  } catch (const std::exception& e) {
    // A failure no command reported (out of memory, say) still answers the
    // page instead of ending the program with the page's work in it.
    return answer_json(Outcome::error(std::string("invoke failed: ") + e.what()));
  }
}

}  // namespace ovsm
