// The passes' part orders and angle choices.
#include "sheetmetal/nesting/nest_passes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

using namespace sm::nesting;

std::vector<PackItem> itemsOf(int n) {
  std::vector<PackItem> items(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    items[static_cast<size_t>(i)].part = "p" + std::to_string(i);
    items[static_cast<size_t>(i)].area = 100.0 * (i % 7 + 1);
    items[static_cast<size_t>(i)].box = {0, 0, 10000 * (i % 5 + 1), 10000};
  }
  return items;
}

// Changed again and again, as the search does, a pass keeps every part once
// and each kept angle names an allowed one; the same number, the same pass.
TEST(NestPasses, AChangedPassKeepsEveryPartOnceAndAnAllowedAngle) {
  for (const auto& [count, angles] : std::vector<std::pair<int, int>>{{1, 4}, {2, 1}, {25, 4}, {99, 2}}) {
    const std::vector<PackItem> items = itemsOf(count);
    NestPass pass = plainPasses(items)[0];
    const PartKinds kinds = partKindsOf(items);
    // The search names the parts at the top; the last ones in the order.
    std::vector<const PackItem*> top(pass.order.end() - std::min(count, 3), pass.order.end());
    for (int seed = 4; seed < 300; ++seed) {
      NestPass next = changedPass(pass, seed, angles, kinds, seed % 2 ? top : std::vector<const PackItem*>{});
      const NestPass again =
          changedPass(pass, seed, angles, kinds, seed % 2 ? top : std::vector<const PackItem*>{});
      EXPECT_EQ(next.order, again.order);
      EXPECT_EQ(next.angles, again.angles);
      pass = std::move(next);
    }
    std::vector<const PackItem*> sorted = pass.order, expected;
    for (const auto& i : items) expected.push_back(&i);
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected) << count;
    EXPECT_TRUE(pass.angles.empty() || pass.angles.size() == pass.order.size());
    for (int a : pass.angles) {
      EXPECT_GE(a, -1);
      EXPECT_LT(a, angles);
    }
  }
}

// Copies of a few outlines, each drawn at its own place.
std::vector<PackItem> copiesOf(int n, int outlines) {
  std::vector<PackItem> items(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    PackItem& item = items[static_cast<size_t>(i)];
    const ClipperLib::cInt x = 50000 * i, size = 10000 * (i % outlines + 1);
    item.part = "p" + std::to_string(i);
    item.polys = {{{x, 0}, {x + size, 0}, {x, size}}};
    item.box = {x, 0, x + size, size};
    item.area = 1.0 * (i % outlines + 1);
  }
  return items;
}

// Trading copies of one outline, or keeping a part to the angle it already
// keeps to, would pack the same layout again and waste the pass.
TEST(NestPasses, EveryChangedPassPacksDifferentlyFromItsParent) {
  for (const auto& [count, outlines, angles] :
       std::vector<std::tuple<int, int, int>>{{43, 4, 1}, {43, 4, 2}, {99, 8, 2}, {12, 1, 4}, {5, 2, 1}}) {
    const std::vector<PackItem> items = copiesOf(count, outlines);
    const PartKinds kinds = partKindsOf(items);
    EXPECT_EQ(kinds.of(&items[0]), kinds.of(&items[static_cast<size_t>(outlines)]));
    if (outlines > 1) EXPECT_NE(kinds.of(&items[0]), kinds.of(&items[1]));
    NestPass pass = plainPasses(items)[0];
    for (int seed = 4; seed < 300; ++seed) {
      const std::vector<const PackItem*> top{pass.order.back(), pass.order[pass.order.size() / 2]};
      NestPass next = changedPass(pass, seed, angles, kinds, seed % 2 ? top : std::vector<const PackItem*>{});
      bool differs = next.choice != pass.choice || next.pairing != pass.pairing;
      for (size_t i = 0; i < next.order.size(); ++i) {
        const int before = i < pass.angles.size() ? pass.angles[i] : -1;
        differs = differs || kinds.of(next.order[i]) != kinds.of(pass.order[i]) || next.angles[i] != before;
      }
      EXPECT_TRUE(differs) << count << " parts, " << outlines << " outlines, seed " << seed;
      pass = std::move(next);
    }
  }
}

// Named as ending highest, a part late in the order is moved earlier far
// more often than a change at random would move it.
TEST(NestPasses, PartsAtTheTopAreMovedEarlier) {
  const std::vector<PackItem> items = copiesOf(40, 40);
  const PartKinds kinds = partKindsOf(items);
  const NestPass pass = plainPasses(items)[0];
  const PackItem* last = pass.order.back();
  int earlierNamed = 0, earlierUnnamed = 0;
  for (int seed = 0; seed < 400; ++seed) {
    const auto position = [&](const NestPass& p) {
      return std::find(p.order.begin(), p.order.end(), last) - p.order.begin();
    };
    earlierNamed += position(changedPass(pass, seed, 4, kinds, {last})) < 39;
    earlierUnnamed += position(changedPass(pass, seed, 4, kinds)) < 39;
  }
  EXPECT_GT(earlierNamed, 2 * earlierUnnamed);
  EXPECT_GT(earlierNamed, 100);
}

PassLength lengthOf(double height, double settled = 0, size_t unplaced = 0) {
  return {unplaced, height, settled};
}

// Parked parts first, then the length, then how low the parts settled.
TEST(NestPasses, PassesCompareByParkedPartsLengthThenSettling) {
  for (const auto& [a, b, better] : std::vector<std::tuple<PassLength, PassLength, bool>>{
           {lengthOf(900, 0, 0), lengthOf(500, 0, 1), true},
           {lengthOf(500), lengthOf(501), true},
           {lengthOf(501, 1), lengthOf(500, 900), false},
           {lengthOf(500, 200), lengthOf(500, 201), true},
           {lengthOf(500, 201), lengthOf(500, 200), false},
           {lengthOf(500, 200), lengthOf(500, 200), false},
       }) {
    EXPECT_EQ(betterPass(a, b), better)
        << a.height << " " << a.settled << " / " << b.height << " " << b.settled;
    EXPECT_EQ(shorterPass(a, b), a.unplaced != b.unplaced ? a.unplaced < b.unplaced : a.height < b.height);
  }
}

// The search goes on from a generation no worse than the pass it holds, or
// no longer than the pass it held some generations before: it may climb a
// little out of a valley, never past where it already was.
TEST(NestPasses, LateAcceptanceTakesWhatIsNoLongerThanAPassHeldBefore) {
  LateAcceptance late(2);
  EXPECT_TRUE(late.accepts(lengthOf(500, 10), lengthOf(500, 10)));
  EXPECT_TRUE(late.accepts(lengthOf(499), lengthOf(500)));
  EXPECT_FALSE(late.accepts(lengthOf(500, 11), lengthOf(500, 10)));
  late.remember(lengthOf(520));
  EXPECT_FALSE(late.accepts(lengthOf(510), lengthOf(500))) << "until the memory fills, only better passes";
  late.remember(lengthOf(530));
  // Held two generations before: 520.
  EXPECT_TRUE(late.accepts(lengthOf(520, 99), lengthOf(500)));
  EXPECT_FALSE(late.accepts(lengthOf(521), lengthOf(500)));
  late.remember(lengthOf(500));
  // Now 530.
  EXPECT_TRUE(late.accepts(lengthOf(530), lengthOf(500)));
  EXPECT_FALSE(late.accepts(lengthOf(500, 0, 1), lengthOf(900))) << "a parked part is never taken on";
  LateAcceptance none(0);
  none.remember(lengthOf(900));
  EXPECT_FALSE(none.accepts(lengthOf(501), lengthOf(500)));
}

}  // namespace
