// The nested duct sets checked outside our code: ezdxf reads each part's DXF,
// shapely places it and measures gaps and sheet bounds.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "nest_fixtures.hpp"

namespace {

int run(const std::string& command) { return std::system(command.c_str()); }

// What a command prints.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

const std::string CHECK = std::string(SM_SOURCE_DIR) + "/engine/tests/outside/check_layout.py";

// A fresh project of n mixed flat parts; its path.
std::string flatSetFile(int n) {
  const std::string set = sm::nesting::test::freshDir() + "mixed" + std::to_string(n) + ".json";
  EXPECT_EQ(run(std::string(SM_CLI) + " flat-set " + std::to_string(n) + " > " + set), 0);
  return set;
}

double usedHeightIn(const std::string& result) {
  std::smatch m;
  if (!std::regex_search(result, m, std::regex("\"usedHeight\":([0-9.]+)"))) return -1;
  return std::stod(m[1]);
}

TEST(OutsideLayoutCheck, NestedDuctSetsKeepTheirGapsOnTheSheet) {
  const std::string cli = SM_CLI;
  const std::string dir = sm::nesting::test::freshDir();
  for (int n : {50, 200}) {
    const std::string set = dir + "duct" + std::to_string(n) + ".json";
    ASSERT_EQ(run(cli + " duct-set " + std::to_string(n) + " > " + set), 0);
    for (const char* gap : {"0", "2"}) {
      const std::string nested = set + ".gap" + gap + ".json";
      ASSERT_EQ(run(cli + " nest " + set + " --gap " + gap + " > " + nested + " 2>/dev/null"), 0)
          << n << " " << gap;
      EXPECT_EQ(run("/usr/bin/python3 " + CHECK + " " + nested), 0) << n << " parts, gap " << gap;
      EXPECT_EQ(run(cli + " check-layout " + nested + " > /dev/null"), 0) << n << " parts, gap " << gap;
    }
  }
}

// Passes compare by the length they end with, after the top part is lowered:
// on this set, four passes once ended longer than two (the pass that was best
// before lowering was not the best after it).
TEST(OutsideLayoutCheck, MorePassesNeverEndLongerOnAMixedSet) {
  const std::string cli = SM_CLI;
  const std::string set = flatSetFile(100);
  double before = 1e9;
  for (int passes : {2, 4, 8}) {
    const std::string nested = set + ".passes" + std::to_string(passes) + ".json";
    const double used = usedHeightIn(output(cli + " nest " + set + " --sheet 1500x3000 --gap 2 --passes " +
                                            std::to_string(passes) + " 2>&1 > " + nested));
    ASSERT_GT(used, 0) << passes;
    EXPECT_LE(used, before) << passes << " passes";
    EXPECT_EQ(run("/usr/bin/python3 " + CHECK + " " + nested + " > /dev/null"), 0) << passes << " passes";
    before = used;
  }
}

// Compaction slides a part by its shifted outline and places it exactly only
// where the slide ends; at turns off the quarter turns the placed outline is
// rounded afresh and may differ from the shifted one, and must still keep clear.
TEST(OutsideLayoutCheck, PartsTurnedOffTheQuarterTurnsKeepTheirGapsAfterSliding) {
  const std::string cli = SM_CLI;
  const std::string set = flatSetFile(60);
  for (const char* rotations : {"0,37,143", "0,30,60,90"}) {
    const std::string nested = set + "." + rotations + ".json";
    ASSERT_EQ(run(cli + " nest " + set + " --sheet 1500x3000 --gap 2 --rotations " + rotations + " > " + nested +
                  " 2>/dev/null"),
              0)
        << rotations;
    EXPECT_EQ(run("/usr/bin/python3 " + CHECK + " " + nested + " > /dev/null"), 0) << rotations;
    EXPECT_EQ(run(cli + " check-layout " + nested + " > /dev/null"), 0) << rotations;
  }
}

// A strip-packing instance (12 parts at their own angles) on a strip where
// squeezing the best layout shortens it by 3 %: the squeezed layout keeps
// every part apart and on the sheet, is the same on one thread or three, and
// is no longer than the passes alone give.
TEST(OutsideLayoutCheck, ASqueezedLayoutKeepsItsPartsApart) {
  const std::string cli = SM_CLI;
  const std::string set = std::string(SM_SOURCE_DIR) + "/engine/tests/nesting/fixtures/strip-fu.json";
  const std::string dir = sm::nesting::test::freshDir();
  const std::string nest = cli + " nest " + set + " --sheet 1490x22495.5 --gap 0 --rotations 0,90,180,270";
  double used[2] = {0, 0};
  for (int threads : {1, 3}) {
    const std::string nested = dir + "fu" + std::to_string(threads) + ".json";
    used[threads == 1 ? 0 : 1] =
        usedHeightIn(output(nest + " --threads " + std::to_string(threads) + " 2>&1 > " + nested));
    EXPECT_EQ(run("/usr/bin/python3 " + CHECK + " " + nested + " > /dev/null"), 0) << threads;
    EXPECT_EQ(run(cli + " check-layout " + nested + " > /dev/null"), 0) << threads;
  }
  EXPECT_EQ(run("cmp -s " + dir + "fu1.json " + dir + "fu3.json"), 0);
  const std::string result = output(nest + " --threads 1 2>&1 > /dev/null");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(result, m, std::regex("\"passes\":([0-9]+)")));
  const double passesOnly = usedHeightIn(output(nest + " --passes " + m[1].str() + " 2>&1 > /dev/null"));
  ASSERT_GT(used[0], 0);
  EXPECT_LE(used[0], passesOnly);
}

// A large mixed set, whose squeeze moves only its top parts against the
// rest held still: the layout keeps every part apart and on the sheet, is the
// same on one thread or two, and is no longer than the passes alone give.
TEST(OutsideLayoutCheck, ALargeSetSqueezedAtItsTopKeepsItsPartsApart) {
  const std::string cli = SM_CLI;
  const std::string set = flatSetFile(200);
  const std::string dir = sm::nesting::test::freshDir();
  const std::string nest = cli + " nest " + set + " --sheet 1500x3000 --gap 2";
  double used = 0;
  std::string result;
  for (int threads : {1, 2}) {
    const std::string nested = dir + "mixed" + std::to_string(threads) + ".json";
    result = output(nest + " --threads " + std::to_string(threads) + " 2>&1 > " + nested);
    used = usedHeightIn(result);
    EXPECT_EQ(run("/usr/bin/python3 " + CHECK + " " + nested + " > /dev/null"), 0) << threads;
    EXPECT_EQ(run(cli + " check-layout " + nested + " > /dev/null"), 0) << threads;
  }
  EXPECT_EQ(run("cmp -s " + dir + "mixed1.json " + dir + "mixed2.json"), 0);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(result, m, std::regex("\"passes\":([0-9]+)")));
  const double passesOnly = usedHeightIn(output(nest + " --passes " + m[1].str() + " 2>&1 > /dev/null"));
  ASSERT_GT(used, 0);
  EXPECT_LE(used, passesOnly);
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
