// Runs one keyring command through the dispatcher, as the page would, and prints
// the page's answer as JSON: {"ok":true,"v":...} or {"ok":false,"e":...}.
//   shell-command <command> [arguments as a JSON object]
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "dispatcher.hpp"
#include "keyring_commands.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: shell-command <command> [json-args]\n", stderr);
    return 2;
  }
  const auto args = argc > 2 ? nlohmann::json::parse(argv[2]) : nlohmann::json::object();
  const auto bodies = ovsm::keyring_command_bodies(APP_ID);
  nlohmann::json answer;
  const bool known = ovsm::dispatch_command({argv[1], args, [&](const ovsm::Outcome& o) {
                                               answer["ok"] = o.kind != ovsm::Outcome::Kind::Error;
                                               if (!answer["ok"]) answer["e"] = o.text;
                                               else answer["v"] = o.kind == ovsm::Outcome::Kind::Text
                                                                      ? nlohmann::json(o.text)
                                                                      : nlohmann::json(nullptr);
                                             }},
                                            bodies);
  if (!known) answer = {{"ok", false}, {"e", ovsm::unknown_command_text(argv[1])}};
  std::cout << answer.dump() << "\n";
  return answer["ok"] ? 0 : 1;
}
