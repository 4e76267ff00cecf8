// Every input the project-file and command-line fuzz targets kept
// (engine/fuzz/project-crashes/, engine/fuzz/cli-crashes/) replayed through
// the same promises, and a short seeded mutation run over a real project so
// the promises are checked on every build. The long runs are `make fuzz-project`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "../../fuzz/cli_fuzz_check.hpp"
#include "../../fuzz/project_fuzz_check.hpp"
#include "../sheet/dxf_test_files.hpp"
#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path FUZZ = fs::path(SM_SOURCE_DIR) / "engine" / "fuzz";
// Every build checks this many mutated projects.
constexpr int MUTATIONS = 3000;

using sm::testing::filesIn;
using sm::testing::readBytes;

TEST(FuzzReplay, KeptProjectInputs) {
  // Each kept input goes through the same checks as the fuzz target.
  for (const auto& input : filesIn(FUZZ / "project-crashes")) sm::fuzz::checkProjectInput(input);
}

TEST(FuzzReplay, KeptCommandLines) {
  for (const auto& input : filesIn(FUZZ / "cli-crashes")) sm::fuzz::checkCommandLine(input);
}

// Fragments that mutate splices in whole; the choice among them is uniform.
const char* const TOKENS[] = {"\xFF",
                              "\\ud800",
                              "1e400",
                              "-0",
                              "[",
                              "{",
                              "\"",
                              "null",
                              "\\r\\n",
                              "0\\r\\nARC",
                              "\xE4\xB8",
                              "99999999999999999999",
                              "\"entities\": []",
                              "\"dxf\": 5",
                              ","};

// Applies one of four edits, chosen by rng() % 4: overwrite a byte, insert a token, erase 1 to 16
// bytes, or copy up to 63 bytes of the string into it.
std::string mutate(std::string s, std::mt19937_64& rng) {
  // pick(0) returns 0, which avoids a modulo by zero on an empty string.
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  // The insertion point ranges over 0 to size inclusive, so text can be appended at the end.
  const size_t at = pick(s.size() + 1);
  switch (rng() % 4) {
    case 0:
      if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
      break;
    case 1:
      s.insert(at, TOKENS[pick(std::size(TOKENS))]);
      break;
    case 2:
      // The start is inside the string, and std::string::erase clamps a count that runs past the
      // end.
      if (!s.empty()) s.erase(pick(s.size()), 1 + pick(16));
      break;
    default: {
      // len is clamped to what remains after from; on an empty string both are 0 and nothing is
      // inserted.
      const size_t from = pick(s.size()), len = std::min<size_t>(pick(64), s.size() - from);
      s.insert(at, s.substr(from, len));
    }
  }
  return s;
}

TEST(FuzzReplay, MutatedProjectsKeepThePromises) {
  sm::cli::test::TempFolder dir;
  ASSERT_EQ(sm::cli::test::runCli({"duct-set", "3"}, "> " + dir.file("p.json") + " 2>/dev/null").status, 0);
  const std::string seed = readBytes(dir.file("p.json"));
  // A fixed seed makes every build check the same inputs, so a failure reproduces.
  std::mt19937_64 rng(7);
  for (int i = 0; i < MUTATIONS; ++i) {
    std::string s = seed;
    // Each input stacks one to three edits on a fresh copy of the seed.
    for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k) s = mutate(std::move(s), rng);
    sm::fuzz::checkProjectInput(s);
  }
}

}  // namespace
