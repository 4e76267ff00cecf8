// A short seeded mutation run over the reader fixtures, and a replay of every
// input the libFuzzer target kept (engine/fuzz/crashes/). The long run is
// `make fuzz-dxf`; this one keeps the promises checked on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "../../fuzz/dxf_fuzz_check.hpp"
#include "dxf_test_files.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = fs::path(SM_SOURCE_DIR) / "engine";
constexpr int MUTATIONS = 40000;  // about a second

using sm::testing::filesIn;

const char* const TOKENS[] = {
    "\n",           "\r\n",         "  0\n",       " 10\n",      "010\n",
    "\xEF\xBB\xBF", "\xC2\xA0",     "SECTION\n",   "ENDSEC\n",   "EOF\n",
    "HEADER\n",     "ENTITIES\n",   "$INSUNITS\n", "LINE\n",     "ARC\n",
    "POLYLINE\n",   "LWPOLYLINE\n", "VERTEX\n",    "SEQEND\n",   "TEXT\n",
    "1e999",        "-.5",          "5.",          "10000000.5", "99999999999999999999\n",
    "\xFF",         "\xE4\xB8"};

// One random edit: change, insert or drop bytes, insert a grammar token,
// repeat a slice, or splice in part of another seed.
std::string mutate(std::string s, const std::vector<std::string>& seeds, std::mt19937_64& rng) {
  auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
  const size_t at = pick(s.size() + 1);
  switch (rng() % 6) {
    case 0:
      if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng());
      break;
    case 1:
      s.insert(at, 1, static_cast<char>(rng()));
      break;
    case 2:
      s.erase(at, pick(16));
      break;
    case 3:
      s.insert(at, TOKENS[pick(std::size(TOKENS))]);
      break;
    case 4:
      s.insert(at, s.substr(pick(s.size() + 1), pick(64)));
      break;
    default: {
      const std::string& other = seeds[pick(seeds.size())];
      s = s.substr(0, at) + other.substr(pick(other.size() + 1));
    }
  }
  return s;
}

TEST(DxfReaderFuzz, SeededMutationsKeepThePromises) {
  const std::vector<std::string> seeds = filesIn(ROOT / "tests/sheet/fixtures/dxf");
  ASSERT_FALSE(seeds.empty());
  std::mt19937_64 rng(15);
  for (int i = 0; i < MUTATIONS; ++i) {
    std::string input = seeds[i % seeds.size()];
    for (int edits = 1 + static_cast<int>(rng() % 4); edits > 0; --edits) input = mutate(input, seeds, rng);
    sm::fuzz::checkDxfInput(input);
  }
}

TEST(DxfReaderFuzz, KeptCrashesStayMended) {
  for (const std::string& input : filesIn(ROOT / "fuzz/crashes")) sm::fuzz::checkDxfInput(input);
}

}  // namespace
