// The one door from the page to native code: selects a command by name, reads
// its named arguments, runs it and answers the call.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "command_bodies.hpp"

namespace ovsm {

struct CommandCall {
  std::string_view name;
  const nlohmann::json& args;
  std::function<void(const Outcome&)> answer;
};

// True once the call was answered; false for an unknown name, left unanswered.
bool dispatch_command(const CommandCall& call, const CommandBodies& bodies);

// The refusal the host gives a name the dispatcher does not know.
std::string unknown_command_text(std::string_view name);

// An outcome as the page's invoke receives it: {"ok":true,"v":text or null}
// or {"ok":false,"e":text}; the invoke turns the latter into a rejection.
std::string answer_json(const Outcome& outcome);

}  // namespace ovsm
