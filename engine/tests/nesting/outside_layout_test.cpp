// The nested duct sets checked outside our code: ezdxf reads each part's DXF,
// shapely places it and measures gaps and sheet bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nest_fixtures.hpp"

namespace {

int run(const std::string& command) { return std::system(command.c_str()); }

TEST(OutsideLayoutCheck, NestedDuctSetsKeepTheirGapsOnTheSheet) {
  const std::string cli = SM_CLI;
  const std::string check = std::string(SM_SOURCE_DIR) + "/engine/tests/outside/check_layout.py";
  const std::string dir = sm::nesting::test::freshDir();
  for (int n : {50, 200}) {
    const std::string set = dir + "duct" + std::to_string(n) + ".json";
    ASSERT_EQ(run(cli + " duct-set " + std::to_string(n) + " > " + set), 0);
    for (const char* gap : {"0", "2"}) {
      const std::string nested = set + ".gap" + gap + ".json";
      ASSERT_EQ(run(cli + " nest " + set + " --gap " + gap + " > " + nested + " 2>/dev/null"), 0)
          << n << " " << gap;
      EXPECT_EQ(run("/usr/bin/python3 " + check + " " + nested), 0) << n << " parts, gap " << gap;
      EXPECT_EQ(run(cli + " check-layout " + nested + " > /dev/null"), 0) << n << " parts, gap " << gap;
    }
  }
}

TEST(OutsideLayoutCheck, SameCountSameBytes) {
  const std::string cli = SM_CLI;
  const std::string dir = sm::nesting::test::freshDir();
  ASSERT_EQ(run(cli + " duct-set 30 > " + dir + "a.json && " + cli + " duct-set 30 > " + dir + "b.json"), 0);
  EXPECT_EQ(run("cmp -s " + dir + "a.json " + dir + "b.json"), 0);
  ASSERT_EQ(run(cli + " nest " + dir + "a.json --gap 1 > " + dir + "na.json 2>/dev/null && " + cli +
                " nest " + dir + "b.json --gap 1 > " + dir + "nb.json 2>/dev/null"),
            0);
  EXPECT_EQ(run("cmp -s " + dir + "na.json " + dir + "nb.json"), 0);
}

}  // namespace
