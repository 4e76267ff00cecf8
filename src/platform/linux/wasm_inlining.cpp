#include "wasm_inlining.hpp"

#include <cstdlib>

namespace ovsm::platform {
namespace {

// The script engine reads its options from the environment of the process it
// runs in, and the web process inherits the shell's.
constexpr const char* kOmgInlining = "JSC_useOMGInlining";

}  // namespace

// The engine's WebAssembly is already inlined by its own compiler. Inlining it
// again at the top tier made that compiling cost as much processor time as the
// page itself (7.5 s of a 19 s run rolling three figures on three cores),
// competing with the page's frames (the shell's first roll of h1 had frames up
// to 65-157 ms apart); without it 0.9 s, and a nesting runs no slower.
std::optional<std::string> wasm_inlining_setting(const char* users_own) {
  if (users_own != nullptr) return std::nullopt;
  return "false";
}

void set_wasm_inlining() {
  if (auto setting = wasm_inlining_setting(std::getenv(kOmgInlining))) setenv(kOmgInlining, setting->c_str(), 0);
}

}  // namespace ovsm::platform
