// The passes' part orders and angle choices.
#include "sheetmetal/nesting/nest_passes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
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
    for (int seed = 4; seed < 300; ++seed) {
      NestPass next = changedPass(pass, seed, angles, kinds);
      const NestPass again = changedPass(pass, seed, angles, kinds);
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

// The second plain pass takes parts by the room their hulls take: an L whose
// area is smaller than a square's but whose hull is larger comes first.
TEST(NestPasses, TheSecondPlainPassTakesPartsByTheirHulls) {
  const auto mm = [](double v) { return static_cast<ClipperLib::cInt>(v * 10000); };
  std::vector<PackItem> items(2);
  items[0].part = "square";
  items[0].polys = {{{0, 0}, {mm(50), 0}, {mm(50), mm(50)}, {0, mm(50)}}};
  items[0].area = 2500;
  items[1].part = "L";
  items[1].polys = {{{0, 0}, {mm(100), 0}, {mm(100), mm(10)}, {mm(10), mm(10)}, {mm(10), mm(100)}, {0, mm(100)}}};
  items[1].area = 1900;
  for (auto& i : items) i.box = sm::geometry::gridBox(i.polys);
  const std::vector<NestPass> plain = plainPasses(items);
  ASSERT_GE(plain.size(), 2u);
  EXPECT_EQ(plain[0].order[0]->part, "square");
  EXPECT_EQ(plain[1].order[0]->part, "L");
  EXPECT_EQ(plain[1].choice, plain[0].choice);
  EXPECT_EQ(plain[1].pairing, plain[0].pairing);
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
      NestPass next = changedPass(pass, seed, angles, kinds);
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

// A fresh pass holds every part once and takes the angle choice and pairing
// of a plain pass; the same seed gives the same pass. A part larger than any
// other by more than the spread allows stays first, yet over a few seeds the
// rest come in more than one order.
TEST(NestPasses, AFreshPassKeepsLargePartsEarlyAndDrawsTheRest) {
  for (const int count : {1, 2, 25, 99}) {
    std::vector<PackItem> items = itemsOf(count);
    items.back().area = 700.0 * (1 + FRESH_SPREAD / 2) / (1 - FRESH_SPREAD / 2) + 1;
    const std::vector<NestPass> plain = plainPasses(items);
    std::set<std::vector<const PackItem*>> orders;
    for (int seed = 18; seed < 60; ++seed) {
      const NestPass p = freshPass(plain, seed), again = freshPass(plain, seed);
      EXPECT_EQ(p.order, again.order);
      EXPECT_TRUE(std::any_of(plain.begin(), plain.end(), [&](const NestPass& q) {
        return q.choice == p.choice && q.pairing == p.pairing;
      }));
      EXPECT_TRUE(p.angles.empty());
      std::vector<const PackItem*> sorted = p.order, expected;
      for (const auto& i : items) expected.push_back(&i);
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, expected) << count;
      EXPECT_EQ(p.order.front(), &items.back()) << count << " parts, seed " << seed;
      orders.insert(p.order);
    }
    if (count > 2) EXPECT_GT(orders.size(), 1u) << count;
  }
}

}  // namespace
