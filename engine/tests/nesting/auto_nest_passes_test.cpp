// Restarts, threads, progress and stop of automatic nesting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "nest_fixtures.hpp"
#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"

namespace {

using namespace sm::nesting;
using namespace sm::nesting::test;
using sm::sheet::Bounds;

sm::sheet::Bounds placedBounds(const NestingLayout& l, const std::string& id) {
  for (const auto& p : l.placed())
    if (p.id == id) return *p.bounds;
  ADD_FAILURE() << id;
  return {};
}

std::string nested(const NestOptions& base, int threads) {
  NestingLayout l = mixedLayout();
  NestOptions o = base;
  o.threads = threads;
  autoNest(l, o);
  return serializeProject(l);
}

TEST(AutoNestPasses, SameLayoutOnOneOrSeveralThreads) {
  NestOptions counted{2.0}, budgeted{2.0}, small{2.0}, none{2.0}, changed{2.0};
  counted.passes = 9;
  small.budgetMs = 20;
  none.budgetMs = 0;  // the two plain orderings only, whatever runs beside them
  // Generations of changed passes, most taken up part-way through the pass
  // they change, which another thread's memo may have packed.
  changed.passes = 44;
  // Many generations: fresh passes, and held passes longer than the best.
  NestOptions searched{2.0};
  searched.passes = 90;
  for (const NestOptions& o : {counted, budgeted, small, none, changed, searched}) {
    const std::string one = nested(o, 1);
    EXPECT_EQ(nested(o, 4), one);
    EXPECT_EQ(nested(o, 3), one);
  }
}

// On a sheet too short for every part, passes park different numbers of
// parts; whether one is compacted, and so the work the budget counts, must
// not depend on the passes run beside it.
TEST(AutoNestPasses, SamePassesOnOneOrSeveralThreadsWhenPartsAreParked) {
  for (double ms : {150.0, 250.0})
    for (double height : {100.0, 135.0}) {
      std::string layouts[2];
      int passes[2] = {0, 0};
      for (int k = 0; k < 2; ++k) {
        NestingLayout l = mixedLayout(height);
        NestOptions o{2.0};
        o.budgetMs = ms;
        o.threads = k == 0 ? 1 : 3;
        const NestResult r = autoNest(l, o);
        ASSERT_FALSE(r.unplaced.empty());
        passes[k] = r.passes;
        layouts[k] = serializeProject(l);
      }
      EXPECT_EQ(passes[1], passes[0]) << ms << " " << height;
      EXPECT_EQ(layouts[1], layouts[0]) << ms << " " << height;
    }
}

// Sets this large pass the windows they cannot use on a grid of full cells:
// the layout is still the same on any thread count and passes the checks.
TEST(AutoNestPasses, ALargeSetOfManyShapesIsValidAndTheSameOnOneOrSeveralThreads) {
  const auto build = [] {
    NestingLayout l({600, 6000});
    for (int i = 0; i < 60; ++i) {
      const double a = 30 + 7 * (i % 11), b = 20 + 5 * (i % 7);
      l.addEntities({rect(0, 0, a, b)});
      l.addEntities({polyline({{0, 0}, {a + 10, 0}, {0, b + 15}})});
      l.addEntities(i % 2 ? std::vector{circle(0, 0, 15 + i % 9)}
                          : std::vector{circle(0, 0, 25 + i % 13), circle(0, 0, 12 + i % 5)});
    }
    return l;
  };
  std::string layouts[2];
  for (int k = 0; k < 2; ++k) {
    NestingLayout l = build();
    NestOptions o{2.0};
    o.passes = 2;
    o.threads = k == 0 ? 1 : 3;
    const NestResult r = autoNest(l, o);
    EXPECT_EQ(r.placed, 180);
    EXPECT_EQ(messageOf([&] { validateCutLayout(l, {}); }), "");
    layouts[k] = serializeProject(l);
  }
  EXPECT_EQ(layouts[1], layouts[0]);
}

// Past the plain passes the search may hold a pass longer than the best,
// but what it ends with is never longer than fewer passes gave.
TEST(AutoNestPasses, MorePassesNeverUseMoreSheet) {
  NestResult before;
  for (const int count : {2, 12, 18, 60}) {
    NestingLayout l = mixedLayout();
    NestOptions o{2.0};
    o.passes = count;
    const NestResult r = autoNest(l, o);
    if (count > 2) {
      EXPECT_EQ(r.placed, before.placed) << count;
      EXPECT_LE(r.usedHeight, before.usedHeight) << count;
    }
    EXPECT_EQ(messageOf([&] { validateCutLayout(l, {}); }), "") << count;
    before = r;
  }
}

// A budget takes passes in order while they fit, so a larger one runs the
// same passes and more; no budget still runs the two plain orderings (in
// each lane; lane 0's are those a count of passes runs).
TEST(AutoNestPasses, ALargerBudgetNeverUsesMoreSheet) {
  NestingLayout none = mixedLayout(), laneZero = mixedLayout(), two = mixedLayout(), some = mixedLayout();
  NestOptions o{2.0};
  o.budgetMs = 0;
  const NestResult a = autoNest(none, o);
  o.lanes = std::vector<int>{0};
  autoNest(laneZero, o);
  o.lanes.reset();
  o.passes = 2;
  autoNest(two, o);
  EXPECT_EQ(serializeProject(laneZero), serializeProject(two));
  o.passes.reset();
  o.budgetMs = 300;
  const NestResult b = autoNest(some, o);
  EXPECT_EQ(b.placed, a.placed);
  EXPECT_LE(b.usedHeight, a.usedHeight);
  EXPECT_EQ(messageOf([&] { validateCutLayout(some, {}); }), "");
}

NestingLayout equalSquares(int count) {
  NestingLayout l({1500, 3000});
  for (int i = 0; i < count; ++i) l.addEntities({rect(0, 0, 50, 50)});
  return l;
}

// The search ends at once when a pass reaches the least length any layout
// of the set can have: two squares side by side, fifty in two rows (a row
// holds 29 without the gaps between them, so no layout has fewer rows). It
// packs them as short as a count of passes, which runs every one. Fifty-seven
// take three rows of 28, but two rows could hold 29 each, every other square
// a little higher, the gap kept corner to corner: the search goes on until
// passes stop shortening the layout. Where it ends is the same on any thread
// count.
TEST(AutoNestPasses, TheSearchEndsAtTheLeastLengthOrWhenPassesStopShorteningIt) {
  struct Case {
    int squares;
    std::optional<double> passes;
    int fewest, most;
    double used;
  };
  for (const Case& c : {Case{2, {}, 1, 1, 52}, Case{50, {}, 1, 1, 104}, Case{50, 20.0, 20, 20, 104},
                        Case{57, {}, 9, 26, 156}}) {
    std::string first;
    for (const int threads : {1, 3}) {
      NestingLayout l = equalSquares(c.squares);
      NestOptions o{2.0};
      o.passes = c.passes;
      o.threads = threads;
      const NestResult r = autoNest(l, o);
      EXPECT_EQ(r.placed, c.squares);
      EXPECT_GE(r.passes, c.fewest) << c.squares;
      EXPECT_LE(r.passes, c.most) << c.squares;
      EXPECT_NEAR(r.usedHeight, c.used, 1e-6) << c.squares;
      EXPECT_EQ(messageOf([&] { validateCutLayout(l, {}); }), "") << c.squares;
      if (first.empty()) first = serializeProject(l);
      EXPECT_EQ(serializeProject(l), first) << c.squares << " on " << threads;
    }
  }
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
  // Stopped in a plain pass, in a generation's fresh pass (the 19th) and in
  // a pass changing the held one (which may take it up past its fifth part).
  for (const int stopIn : {2, 19, 30}) {
    std::vector<NestProgress> seen;
    NestOptions o{2.0};
    o.passes = stopIn + 1;
    o.threads = 2;
    o.progress = [&](const NestProgress& p) {
      seen.push_back(p);
      return !(p.pass == stopIn && p.placed >= 5);
    };
    const NestResult r = autoNest(l, o);
    EXPECT_TRUE(r.stopped) << stopIn;
    EXPECT_EQ(serializeProject(l), before) << stopIn;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().total, static_cast<int>(l.parts.size()));
    EXPECT_EQ(seen.front().passes, stopIn + 1);
    EXPECT_EQ(seen.back().pass, stopIn);
  }
  NestOptions o{2.0};
  o.passes = 3;

  // Never asked to stop: every pass reports every part, and the layout changes.
  int reports = 0;
  o.progress = [&](const NestProgress&) { return ++reports > 0; };
  EXPECT_FALSE(autoNest(l, o).stopped);
  EXPECT_EQ(reports, 3 * static_cast<int>(l.parts.size()));
  EXPECT_NE(serializeProject(l), before);
}

// Every part where the layout's own checks accept it: canPlace at its own
// place and angle, no overlap reported, the cut layout valid.
void expectChecksPass(const NestingLayout& l, double gap) {
  for (const auto& p : l.parts)
    EXPECT_TRUE(canPlace(l, p.id, p.transform.dx, p.transform.dy, {gap, p.transform.angle}).ok) << p.id;
  EXPECT_TRUE(overlapReport(layoutCutPaths(l)).empty());
  EXPECT_EQ(messageOf([&] { validateCutLayout(l, {}); }), "");
}

// After the passes a budget runs, the search at the ragged end never makes
// the layout longer than those passes alone (a count of passes runs no
// search), keeps it valid as checked outside our code, and gives the same
// layout on any thread count.
TEST(AutoNestPasses, TheRaggedEndSearchNeverLengthensALayoutAndKeepsItValid) {
  const std::string check = std::string(SM_SOURCE_DIR) + "/engine/tests/outside/check_layout.py";
  const std::string dir = freshDir();
  for (const double gap : {0.0, 2.0}) {
    std::string layouts[2];
    for (int k = 0; k < 2; ++k) {
      NestingLayout searched = mixedLayout(), passesOnly = mixedLayout();
      NestOptions o{gap};
      o.budgetMs = 400;
      o.threads = k == 0 ? 1 : 3;
      // Lane 0's passes are those a count of passes runs.
      o.lanes = std::vector<int>{0};
      const NestResult r = autoNest(searched, o);
      layouts[k] = serializeProject(searched);
      if (k == 1) continue;
      NestOptions counted{gap};
      counted.passes = r.passes;
      const NestResult p = autoNest(passesOnly, counted);
      EXPECT_EQ(r.placed, p.placed) << gap;
      EXPECT_LE(r.usedHeight, p.usedHeight) << gap;
      expectChecksPass(searched, gap);
      const std::string file = dir + "searched" + std::to_string(static_cast<int>(gap)) + ".json";
      std::ofstream(file, std::ios::binary) << layouts[k];
      EXPECT_EQ(std::system(("/usr/bin/python3 " + check + " " + file + " > /dev/null").c_str()), 0) << gap;
    }
    EXPECT_EQ(layouts[1], layouts[0]) << gap;
  }
  // Asked to stop while it searches (the passes report fewer parts placed
  // than there are), the layout is left as it was.
  NestingLayout l = mixedLayout();
  const std::string before = serializeProject(l);
  NestOptions o{2.0};
  o.budgetMs = 400;
  bool searching = false;
  o.progress = [&](const NestProgress& p) {
    searching = searching || p.placed == p.total;
    return !searching;
  };
  EXPECT_TRUE(autoNest(l, o).stopped);
  EXPECT_TRUE(searching);
  EXPECT_EQ(serializeProject(l), before);
}

// The squeeze runs last, after the ragged end's search, and asks for a stop
// as it goes: stopped at the last report of a whole run, which is its own,
// the layout is left as it was; stopped nowhere, the same run finishes.
TEST(AutoNestPasses, AStopWhileSqueezingLeavesTheLayoutAsItWas) {
  NestOptions o{0.0};
  o.budgetMs = 300;
  o.threads = 1;
  int reports = 0;
  o.progress = [&](const NestProgress&) { return ++reports > 0; };
  NestingLayout whole = mixedLayout();
  const std::string before = serializeProject(whole);
  EXPECT_FALSE(autoNest(whole, o).stopped);
  EXPECT_NE(serializeProject(whole), before);
  const int last = reports;
  reports = 0;
  o.progress = [&](const NestProgress&) { return ++reports < last; };
  NestingLayout l = mixedLayout();
  EXPECT_TRUE(autoNest(l, o).stopped);
  EXPECT_EQ(reports, last);
  EXPECT_EQ(serializeProject(l), before);
}

TEST(AutoNestPasses, APartGoesIntoARingsHoleWhereItFitsAndPassesTheChecks) {
  // A 60 mm square fits a hole of radius 80 at any of these gaps, and not one
  // of radius 42 (its diagonal is 84.9 mm): the sheet holds nothing beside the ring.
  struct Case {
    double hole, gap;
    bool inside;
  };
  for (const Case c :
       std::vector<Case>{{80, 0, true}, {80, 1, true}, {80, 2, true}, {42, 0, false}, {42, 1, false}}) {
    NestingLayout l({205, 205});
    l.addEntities({circle(0, 0, 100), circle(0, 0, c.hole)});
    l.addEntities({rect(0, 0, 60, 60)});
    const NestResult r = autoNest(l, {c.gap});
    EXPECT_EQ(r.placed, c.inside ? 2 : 1) << c.hole << " " << c.gap;
    if (!c.inside) continue;
    const Bounds ring = placedBounds(l, "part-1"), square = placedBounds(l, "part-2");
    const double cx = (ring.minX + ring.maxX) / 2, cy = (ring.minY + ring.maxY) / 2;
    for (double x : {square.minX, square.maxX})
      for (double y : {square.minY, square.maxY})
        EXPECT_LE(std::hypot(x - cx, y - cy), c.hole - c.gap + 1e-6) << c.hole << " " << c.gap;
    expectChecksPass(l, c.gap);
  }
  // Put there by an operator, a part in a hole is just as valid.
  NestingLayout l({205, 205});
  l.addEntities({circle(0, 0, 100), circle(0, 0, 80)});
  l.addEntities({rect(0, 0, 60, 60)});
  l.apply("part-1", sm::sheet::PartTransform{0, false, false, 102.5, 102.5});
  l.apply("part-2", sm::sheet::PartTransform{0, false, false, 72.5, 72.5});
  EXPECT_TRUE(canPlace(l, "part-2", 72.5, 72.5, {1.0, 0.0}).ok);
  EXPECT_EQ(messageOf([&] { validateCutLayout(l, {}); }), "");
}

// Equal rings and equal squares, each copy drawn at its own place, on a sheet
// one ring high: a square has room only in a hole, with a few millimetres
// to spare, and a hole holds one. A fit worked out for one hole
// serves the others, shifted to each.
TEST(AutoNestPasses, EqualHolesDrawnApartEachTakeASquare) {
  constexpr int rings = 3;
  NestingLayout l({rings * 210.0, 210});
  for (int i = 0; i < rings; ++i) {
    l.addEntities({circle(300.0 * i, -70.0 * i, 100), circle(300.0 * i, -70.0 * i, 80)});
    const double x = 45.5 * i, y = 1000.0 + 90 * i;
    l.addEntities({rect(x, y, x + 100, y + 100)});
  }
  const NestResult r = autoNest(l, {2.0});
  ASSERT_EQ(r.placed, 2 * rings);
  std::set<int> holesTaken;
  for (int i = 0; i < rings; ++i) {
    const Bounds square = placedBounds(l, "part-" + std::to_string(2 * i + 2));
    for (int k = 0; k < rings; ++k) {
      const Bounds ring = placedBounds(l, "part-" + std::to_string(2 * k + 1));
      const double cx = (ring.minX + ring.maxX) / 2, cy = (ring.minY + ring.maxY) / 2;
      bool inside = true;
      for (double x : {square.minX, square.maxX})
        for (double y : {square.minY, square.maxY})
          inside = inside && std::hypot(x - cx, y - cy) <= 78 + 1e-6;
      if (inside) holesTaken.insert(k);
    }
  }
  EXPECT_EQ(holesTaken.size(), static_cast<size_t>(rings));
  expectChecksPass(l, 2.0);
}

// Rings inside rings inside rings, and small parts that fill what is left:
// the pockets of pockets are used too, and every part passes the checks.
TEST(AutoNestPasses, NestedRingsFillEachOthersHoles) {
  NestingLayout l({700, 1000});
  for (int i = 0; i < 2; ++i) {
    l.addEntities({circle(0, 0, 150), circle(0, 0, 120)});
    l.addEntities({circle(0, 0, 110), circle(0, 0, 80)});
    l.addEntities({circle(0, 0, 70), circle(0, 0, 40)});
    for (int k = 0; k < 3; ++k) l.addEntities({rect(0, 0, 25, 25)});
  }
  const NestResult r = autoNest(l, {2.0});
  EXPECT_EQ(r.placed, 12);
  // Everything fits inside the two large rings side by side and the strip beside them.
  EXPECT_LE(r.usedHeight, 302.01);  // curved outlines keep a few micrometres more apart
  expectChecksPass(l, 2.0);
}

// Right triangles turned half round close into squares with their twins:
// eight fill two rows of a sheet two squares wide, and no more.
TEST(AutoNestPasses, TwinTrianglesCloseIntoSquares) {
  for (const double gap : {0.0, 1.0}) {
    NestingLayout l({200 + 10 * gap, 1000});
    for (int i = 0; i < 8; ++i) l.addEntities({polyline({{0, 0}, {100, 0}, {0, 100}})});
    NestOptions o{gap};
    o.rotations = std::vector<double>{0, 180};
    o.passes = 1;
    const NestResult r = autoNest(l, o);
    EXPECT_EQ(r.placed, 8) << gap;
    // Along the long side the twins keep the gap apart: the square grows by
    // the gap over the square root of two, and the outlines the search moves
    // round are a little larger still: the sheet leaves room for that.
    EXPECT_LE(r.usedHeight, 2 * (100 + gap / std::sqrt(2.0)) + 2 * gap + 1e-6) << gap;
    expectChecksPass(l, gap);
  }
}

// C-shapes on a sheet one hooked pair wide: side by side they never fit, so
// only pairs hooked into each other share a row. The copies are drawn at
// different places, and mirrored in one layout, so each part lands by its own
// outline's offset from the pair's.
TEST(AutoNestPasses, CShapesPairUpOnASheetOnePairWide) {
  const std::vector<sm::sheet::Point> cShape{{0, 0},   {100, 0},  {100, 20},  {20, 20},
                                             {20, 80}, {100, 80}, {100, 100}, {0, 100}};
  for (const double gap : {0.0, 1.0})
    for (const bool mirrored : {false, true}) {
      NestingLayout l({120 + 10 * gap, 1000});
      for (int i = 0; i < 6; ++i) {
        std::vector<sm::sheet::Point> drawn = cShape;
        for (auto& p : drawn) p = {p.x + 37.5 * i, p.y - 210 * i};
        NestingPart& part = l.addEntities({polyline(drawn)});
        part.transform.mirrorX = mirrored;
      }
      NestOptions o{gap};
      o.rotations = std::vector<double>{0, 180};
      o.passes = 12;
      const NestResult r = autoNest(l, o);
      EXPECT_EQ(r.placed, 6) << gap << mirrored;
      // Three rows of hooked pairs; apart the six would stand 600 high.
      EXPECT_LE(r.usedHeight, 3 * (120 + 3 * gap) + 1e-6) << gap << mirrored;
      expectChecksPass(l, gap);
    }
}

// Plugs and C-shapes upright on a sheet a little wider than a cluster: the
// plugs are the larger parts, so every plain order places them first, where
// no C can reach round their tongues, and rows of single parts stand 100
// high each. Nested as clusters the pairs fill three rows exactly; the
// passes that only change the order come close but leave slivers between
// the rows.
TEST(AutoNestPasses, PlugsCloseCShapesAsClusters) {
  for (const double gap : {1.0, 2.0}) {
    std::string layouts[2];
    for (const int threads : {1, 3}) {
      NestingLayout l = plugsAndCs(205 + 10 * gap, 3);
      NestOptions o{gap};
      o.rotations = std::vector<double>{0};
      o.threads = threads;
      o.budgetMs = 300;
      const NestResult r = autoNest(l, o);
      EXPECT_EQ(r.placed, 6) << gap;
      EXPECT_LE(r.usedHeight, 3 * (100 + gap) + 0.01) << gap;
      expectChecksPass(l, gap);
      layouts[threads == 1 ? 0 : 1] = serializeProject(l);
    }
    EXPECT_EQ(layouts[0], layouts[1]) << gap;
  }
}

}  // namespace
