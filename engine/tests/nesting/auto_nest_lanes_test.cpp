// Lanes of automatic nesting: independent searches of one request that a
// caller may run apart and still pick the layout one call would give.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "nest_fixtures.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nest_json.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;

// A budget small enough for every lane to run quickly, large enough that
// lanes part ways after their plain passes.
NestOptions smallBudget(std::optional<std::vector<int>> lanes = std::nullopt, int threads = 1) {
  NestOptions o{2.0};
  o.budgetMs = 80;
  o.lanes = std::move(lanes);
  o.threads = threads;
  return o;
}

struct Nested {
  std::string layout;
  NestResult result;
};

Nested nested(const NestOptions& o) {
  NestingLayout l = mixedLayout();
  const NestResult r = autoNest(l, o);
  return {serializeProject(l), r};
}

// The rank as a caller reads it from the answer's JSON.
std::vector<double> rankReadBack(const NestResult& r) {
  return Json::parse(nestResultJson(r).dump())["rank"].get<std::vector<double>>();
}

TEST(AutoNestLanes, SameLayoutOnOneTwoOrFiveThreads) {
  for (const auto& lanes : {std::optional<std::vector<int>>{}, std::optional<std::vector<int>>{{1, 3, 6}}}) {
    const Nested one = nested(smallBudget(lanes, 1));
    for (const int threads : {2, 5}) {
      const Nested more = nested(smallBudget(lanes, threads));
      EXPECT_EQ(more.layout, one.layout) << threads;
      EXPECT_EQ(more.result.lane, one.result.lane) << threads;
      EXPECT_EQ(more.result.rank, one.result.rank) << threads;
      EXPECT_EQ(more.result.passes, one.result.passes) << threads;
    }
  }
}

// Each lane run alone on its own copy of the layout; the lowest rank read
// back from JSON, ties to the lower lane, is the layout one call gives.
TEST(AutoNestLanes, LanesRunApartPickTheLayoutOfOneCall) {
  NestingLayout counted = mixedLayout();
  const int count = autoNestLanes(counted, smallBudget());
  ASSERT_GT(count, 1);
  std::vector<Nested> apart;
  for (int k = 0; k < count; ++k) {
    apart.push_back(nested(smallBudget(std::vector<int>{k})));
    EXPECT_EQ(apart.back().result.lane, k);
  }
  size_t winner = 0;
  for (size_t k = 1; k < apart.size(); ++k)
    if (rankReadBack(apart[k].result) < rankReadBack(apart[winner].result)) winner = k;
  const Nested whole = nested(smallBudget(std::nullopt, 3));
  EXPECT_EQ(whole.result.lane, static_cast<int>(winner));
  EXPECT_EQ(whole.layout, apart[winner].layout);
  EXPECT_EQ(rankReadBack(whole.result), rankReadBack(apart[winner].result));
  // The rank says what the layout is: parked parts, then the used length.
  EXPECT_EQ(whole.result.rank, (std::vector<double>{static_cast<double>(whole.result.unplaced.size()),
                                                    whole.result.usedHeight}));
  // Lanes search differently: not every lane ends with the same layout.
  bool differ = false;
  for (const Nested& n : apart) differ = differ || n.layout != apart[0].layout;
  EXPECT_TRUE(differ);
  // The winner is a valid layout, as the checks see it.
  NestingLayout check = deserializeProject(whole.layout);
  EXPECT_EQ(messageOf([&] { validateCutLayout(check, {}); }), "");
  EXPECT_TRUE(overlapReport(layoutCutPaths(check)).empty());
}

// Lane 0 alone is the search a single lane ran before lanes: with a count of
// passes (one lane) the answer is the same as lane 0 of the same request.
TEST(AutoNestLanes, LaneZeroAloneIsTheSingleSearch) {
  NestOptions counted{2.0};
  counted.passes = 30;
  NestOptions laneZero = counted;
  laneZero.lanes = std::vector<int>{0};
  EXPECT_EQ(nested(laneZero).layout, nested(counted).layout);
  NestingLayout l = mixedLayout();
  EXPECT_EQ(autoNestLanes(l, counted), 1);
}

TEST(AutoNestLanes, HowManyLanesARequestRuns) {
  NestingLayout small = mixedLayout();
  const int count = autoNestLanes(small, smallBudget());
  EXPECT_GT(count, 1);
  // The tray counts: it is nested too when a session nests.
  NestingLayout large({600, 3000});
  for (int i = 0; i < 149; ++i) large.addEntities({rect(0, 0, 10 + i % 7, 10)});
  large.tray.push_back(large.parts.back());
  EXPECT_NE(autoNestLanes(large, smallBudget()), count);
  large.tray.clear();
  EXPECT_EQ(autoNestLanes(large, smallBudget()), count);
  NestOptions counted{2.0};
  counted.passes = 3;
  EXPECT_EQ(autoNestLanes(small, counted), 1);
}

TEST(AutoNestLanes, RefusesLanesThatAreNotDistinctLaneIndices) {
  NestingLayout l = mixedLayout();
  const int count = autoNestLanes(l, smallBudget());
  const std::string before = serializeProject(l);
  const std::vector<std::vector<int>> refused{{}, {-1}, {count}, {0, count + 3}, {2, 2}, {0, 1, 0}};
  for (const auto& lanes : refused) {
    EXPECT_EQ(messageOf([&] { autoNest(l, smallBudget(lanes)); }), LANES_INVALID) << lanes.size();
    EXPECT_EQ(serializeProject(l), before);
  }
  // What is no lane index at all is refused as the options are read.
  for (const Json& lanes : {Json::array({1.5}), Json::array({NAN}), Json::array({INFINITY}),
                            Json::array({-0.5}), Json::array({1e10}), Json("0")})
    EXPECT_EQ(messageOf([&] { nestOptionsFromJson({{"lanes", lanes}}, l); }), LANES_INVALID) << lanes;
  // With a count of passes there is one lane.
  NestOptions counted{2.0};
  counted.passes = 2;
  counted.lanes = std::vector<int>{1};
  EXPECT_EQ(messageOf([&] { autoNest(l, counted); }), LANES_INVALID);
  EXPECT_EQ(serializeProject(l), before);
}

// Every lane hears the stop, however far it has come; the lowest lane run
// reports, its pass count and all.
TEST(AutoNestLanes, AStopWithLanesRunningLeavesTheLayoutAsItWas) {
  for (const int stopAfter : {3, 40}) {
    NestingLayout l = mixedLayout();
    const std::string before = serializeProject(l);
    NestOptions o = smallBudget(std::vector<int>{2, 5, 7}, 3);
    int reports = 0;
    o.progress = [&](const NestProgress& p) {
      EXPECT_EQ(p.total, static_cast<int>(l.parts.size()));
      return ++reports < stopAfter;
    };
    EXPECT_TRUE(autoNest(l, o).stopped) << stopAfter;
    EXPECT_EQ(reports, stopAfter);
    EXPECT_EQ(serializeProject(l), before) << stopAfter;
  }
}

// The lowest lane still running reports: lanes run one after another (one
// thread, as in a single engine) report lane by lane, each as it does alone,
// so a stop asked for in a later lane still stops them all.
TEST(AutoNestLanes, ReportsGoOnUntilTheLastLaneEnds) {
  const auto reportsOf = [](const std::vector<int>& lanes, int stopAt, bool& stopped) {
    std::vector<int> seen;
    NestingLayout l = mixedLayout();
    const std::string before = serializeProject(l);
    NestOptions o = smallBudget(lanes, 1);
    o.progress = [&](const NestProgress& p) {
      seen.push_back(p.pass * 1000 + p.placed);
      return static_cast<int>(seen.size()) != stopAt;
    };
    stopped = autoNest(l, o).stopped;
    if (stopped) EXPECT_EQ(serializeProject(l), before);
    return seen;
  };
  bool stopped = false;
  std::vector<int> oneByOne;
  for (const int lane : {2, 5, 7}) {
    const std::vector<int> alone = reportsOf({lane}, -1, stopped);
    EXPECT_FALSE(stopped);
    oneByOne.insert(oneByOne.end(), alone.begin(), alone.end());
  }
  EXPECT_EQ(reportsOf({2, 5, 7}, -1, stopped), oneByOne);
  EXPECT_FALSE(stopped);
  // Stopped in the last lane's reports, long after the first lane ended.
  const auto last = static_cast<int>(oneByOne.size()) - 3;
  EXPECT_EQ(reportsOf({2, 5, 7}, last, stopped).size(), static_cast<size_t>(last));
  EXPECT_TRUE(stopped);
}

}  // namespace
