#pragma once

#include <optional>
#include <string>

namespace ovsm::platform {

// The value for the web process's script engine option that inlines calls
// when it compiles hot WebAssembly again at its top tier: "false" (off),
// or nothing where the user has set it already.
std::optional<std::string> wasm_inlining_setting(const char* users_own);

// Sets it for the web processes started after it; called before WebKit
// starts any, while the shell has one thread.
void set_wasm_inlining();

}  // namespace ovsm::platform
