// The overlap report against shapely on random placements: the same pairs
// overlap, leaving out pairs that only touch or nearly so.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "nest_fixtures.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;

// Runs a shell command and returns all it wrote to standard output, read in 4096-byte chunks until
// fread returns 0. If the pipe cannot be opened it returns an empty string, which the JSON parse
// below then rejects.
std::string output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  return out;
}

TEST(OverlapReportOutside, SamePairsAsShapelyOnRandomPlacements) {
  unsigned seed = 12345;
  // Linear congruential generator on unsigned, wrapping mod 2^32. Each value is cut mod 100000 and
  // scaled into [0, 1) in steps of 1e-5, and the fixed seed gives the same 200 placements on every
  // run.
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) % 100000 / 100000.0; };
  NestingLayout l({3000, 3000});
  for (int i = 0; i < 200; ++i) {
    // Below 0.4 a rectangle of 20 to 100 per side; below 0.7 a circle of radius 10 to 50 with a
    // radius-5 circle as a second entity; otherwise a fixed L of 90 by 90 with arms 20 wide.
    const double kind = next();
    if (kind < 0.4)
      l.addEntities({rect(0, 0, 20 + 80 * next(), 20 + 80 * next())});
    else if (kind < 0.7)
      l.addEntities({circle(0, 0, 10 + 40 * next()), circle(0, 0, 5)});
    else
      l.addEntities({polyline({{0, 0}, {90, 0}, {90, 20}, {20, 20}, {20, 90}, {0, 90}})});
    // Offsets run up to 2800 on the 3000 sheet. floor(4 * next()) is 0 to 3, so the angle is 0,
    // 90, 180 or 270. Half the parts are mirrored, and parts may land on top of each other.
    l.apply(l.parts.back().id, nlohmann::json{{"dx", 2800 * next()},
                                              {"dy", 2800 * next()},
                                              {"angle", 90 * std::floor(4 * next())},
                                              {"mirrorX", next() < 0.5}});
  }
  // The layout is written as a project file so the script reads exactly the geometry the report
  // checks.
  const std::string file = sm::nesting::test::freshDir() + "random-placements.json";
  std::ofstream(file) << serializeProject(l);
  // The script's output must be JSON with "overlaps" and "unclear" arrays of part-id pairs.
  const auto shapely = nlohmann::json::parse(output("/usr/bin/python3 " + std::string(SM_SOURCE_DIR) +
                                                    "/engine/tests/outside/overlap_pairs.py " + file));
  // Pairs compared unordered: the report lists parts in cutting order.
  auto pair = [](std::string a, std::string b) {
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
  };
  std::set<std::pair<std::string, std::string>> expected, unclear, found;
  for (const auto& p : shapely["overlaps"]) expected.insert(pair(p[0], p[1]));
  for (const auto& p : shapely["unclear"]) unclear.insert(pair(p[0], p[1]));
  // A part paired with itself is skipped, and pairs the script marks unclear (touching or close to
  // it) are left out of the comparison.
  for (const auto& e : overlapReport(layoutCutPaths(l)))
    if (e.partA != e.partB && !unclear.count(pair(e.partA, e.partB))) found.insert(pair(e.partA, e.partB));
  // Guards against a random scene with too few overlaps for the comparison to mean anything.
  EXPECT_GT(expected.size(), 10u);
  EXPECT_EQ(found, expected);
}

}  // namespace
