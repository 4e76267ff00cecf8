// Restarts, threads, progress and stop of automatic nesting.
#include <gtest/gtest.h>

#include <cmath>

#include "nest_fixtures.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;

// Rectangles, L-shapes and rings of a few sizes, in quantities.
NestingLayout mixedLayout() {
  NestingLayout l({600, 3000});
  for (int i = 0; i < 12; ++i) {
    const double a = 40 + 13 * (i % 5), b = 25 + 17 * (i % 3);
    l.addEntities({rect(0, 0, a, b)});
    l.addEntities({polyline({{0, 0}, {a, 0}, {a, 15}, {15, 15}, {15, b + 20}, {0, b + 20}})});
    if (i % 3 == 0) l.addEntities({circle(0, 0, 30 + i), circle(0, 0, 18 + i)});
  }
  return l;
}

std::string nested(const NestOptions &base, int threads) {
  NestingLayout l = mixedLayout();
  NestOptions o = base;
  o.threads = threads;
  autoNest(l, o);
  return serializeProject(l);
}

TEST(AutoNestPasses, SameLayoutOnOneOrSeveralThreads) {
  NestOptions counted{2.0}, budgeted{2.0}, small{2.0}, none{2.0};
  counted.passes = 9;
  small.budgetMs = 20;
  none.budgetMs = 0;  // the two plain orderings only, whatever runs beside them
  for (const NestOptions &o : {counted, budgeted, small, none}) {
    const std::string one = nested(o, 1);
    EXPECT_EQ(nested(o, 4), one);
    EXPECT_EQ(nested(o, 3), one);
  }
}

TEST(AutoNestPasses, MorePassesNeverUseMoreSheet) {
  NestingLayout two = mixedLayout(), many = mixedLayout();
  NestOptions o{2.0};
  o.passes = 2;
  const NestResult a = autoNest(two, o);
  o.passes = 12;
  const NestResult b = autoNest(many, o);
  EXPECT_EQ(b.placed, a.placed);
  EXPECT_LE(b.usedHeight, a.usedHeight);
  EXPECT_EQ(messageOf([&] { validateCutLayout(many, {}); }), "");
}

// A budget takes passes in order while they fit, so a larger one runs the
// same passes and more; no budget still runs the two plain orderings.
TEST(AutoNestPasses, ALargerBudgetNeverUsesMoreSheet) {
  NestingLayout none = mixedLayout(), two = mixedLayout(), some = mixedLayout();
  NestOptions o{2.0};
  o.budgetMs = 0;
  const NestResult a = autoNest(none, o);
  o.passes = 2;
  autoNest(two, o);
  EXPECT_EQ(serializeProject(none), serializeProject(two));
  o.passes.reset();
  o.budgetMs = 300;
  const NestResult b = autoNest(some, o);
  EXPECT_EQ(b.placed, a.placed);
  EXPECT_LE(b.usedHeight, a.usedHeight);
  EXPECT_EQ(messageOf([&] { validateCutLayout(some, {}); }), "");
}

TEST(AutoNestPasses, RefusesABudgetOutsideItsRange) {
  for (double ms : {-1.0, 1e9, double(NAN), double(INFINITY)}) {
    NestingLayout l = mixedLayout();
    NestOptions o{2.0};
    o.budgetMs = ms;
    EXPECT_EQ(messageOf([&] { autoNest(l, o); }), BUDGET_INVALID) << ms;
  }
}

TEST(AutoNestPasses, RefusesAPassCountThatIsNoWholeNumber) {
  for (double p : {0.0, 2.5, -1.0, 1e6, double(NAN)}) {
    NestingLayout l = mixedLayout();
    NestOptions o{2.0};
    o.passes = p;
    EXPECT_EQ(messageOf([&] { autoNest(l, o); }), PASSES_INVALID) << p;
  }
}

TEST(AutoNestPasses, ReportsProgressAndStopsLeavingTheLayoutAsItWas) {
  NestingLayout l = mixedLayout();
  const std::string before = serializeProject(l);
  std::vector<NestProgress> seen;
  NestOptions o{2.0};
  o.passes = 3;
  o.progress = [&](const NestProgress &p) {
    seen.push_back(p);
    return !(p.pass == 2 && p.placed == 5);
  };
  const NestResult r = autoNest(l, o);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(serializeProject(l), before);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().total, static_cast<int>(l.parts.size()));
  EXPECT_EQ(seen.front().passes, 3);
  EXPECT_EQ(seen.back().pass, 2);

  // Never asked to stop: every pass reports every part, and the layout changes.
  int reports = 0;
  o.progress = [&](const NestProgress &) { return ++reports > 0; };
  EXPECT_FALSE(autoNest(l, o).stopped);
  EXPECT_EQ(reports, 3 * static_cast<int>(l.parts.size()));
  EXPECT_NE(serializeProject(l), before);
}

TEST(AutoNestPasses, APartInARingsHolePassesTheChecks) {
  // The placer keeps to outer outlines; a part an operator puts into a hole
  // is still valid to the checks.
  NestingLayout l({205, 205});
  l.addEntities({circle(0, 0, 100), circle(0, 0, 80)});
  l.addEntities({rect(0, 0, 60, 60)});
  EXPECT_EQ(autoNest(l, {1.0}).placed, 1);
  l.apply("part-1", sm::sheet::PartTransform{0, false, false, 102.5, 102.5});
  l.apply("part-2", sm::sheet::PartTransform{0, false, false, 72.5, 72.5});
  EXPECT_TRUE(canPlace(l, "part-2", 72.5, 72.5, {1.0, 0.0}).ok);
  EXPECT_EQ(messageOf([&] { validateCutLayout(l, {}); }), "");
}

}  // namespace
