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
  std::string answer;
  if (!ovsm::dispatch_command({argv[1], args, [&](const ovsm::Outcome& o) { answer = ovsm::answer_json(o); }},
                              bodies))
    answer = ovsm::answer_json(ovsm::Outcome::error(ovsm::unknown_command_text(argv[1])));
  std::cout << answer << "\n";
  return answer.starts_with("{\"ok\":true") ? 0 : 1;
}
