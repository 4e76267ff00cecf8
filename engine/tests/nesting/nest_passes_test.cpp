// The passes' part orders and angle choices.
#include "sheetmetal/nesting/nest_passes.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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
    for (int seed = 4; seed < 300; ++seed) {
      NestPass next = changedPass(pass, seed, angles);
      const NestPass again = changedPass(pass, seed, angles);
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

}  // namespace
