// The web process compiles hot WebAssembly without inlining it again, unless
// the user chose otherwise.
#include "platform/linux/wasm_inlining.hpp"

#include <gtest/gtest.h>

namespace ovsm::platform {
namespace {

TEST(WasmInlining, OffUnlessTheUserSetIt) {
  struct Case {
    const char* users_own;
    std::optional<std::string> setting;
  };
  const Case cases[] = {
      {nullptr, "false"},
      // The user's own value stands, whatever it is, even empty.
      {"true", std::nullopt},
      {"false", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wasm_inlining_setting(c.users_own), c.setting) << (c.users_own ? c.users_own : "unset");
}

}  // namespace
}  // namespace ovsm::platform
