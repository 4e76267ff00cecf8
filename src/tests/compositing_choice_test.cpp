// Where the shell turns WebKit's GL compositor off: only where the GL can
// only be a software one, and never against a user who forces it on.
#include "platform/linux/compositing_choice.hpp"

#include <gtest/gtest.h>

namespace ovsm::platform {
namespace {

TEST(CompositingChoice, OffOnlyWhereTheGlIsSoftware) {
  struct Case {
    const char* name;
    GlSystem gl;
    bool off;
  };
  const Case cases[] = {
      {"a GPU render node", {true, "", false}, false},
      {"no render node (a virtual or remote display)", {false, "", false}, true},
      {"software GL asked for beside a GPU", {true, "1", false}, true},
      {"software GL asked for in words", {true, "True", false}, true},
      {"software GL turned down", {true, "0", false}, false},
      {"software GL variable with no yes in it", {true, "false", false}, false},
      {"forced compositing without a GPU", {false, "", true}, false},
      {"forced compositing over asked-for software GL", {true, "yes", true}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(compositing_off(c.gl), c.off) << c.name;
}

}  // namespace
}  // namespace ovsm::platform
