// The page's invoke message on its way to the dispatcher: it must be a JSON
// object carrying the run's key and a command name; anything else is refused
// before the dispatcher sees it. Where the message came from is the window's
// check (webview_host), done before this one.
#pragma once

#include <string>
#include <string_view>

#include "command_bodies.hpp"

namespace ovsm {

// The answer text for one message {"key","cmd","args"}, as answer_json writes it.
// Never throws: whatever the page sends gets an answer.
std::string answer_invoke(std::string_view message, std::string_view invoke_key, const CommandBodies& bodies);

}  // namespace ovsm
