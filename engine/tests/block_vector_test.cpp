// The block vector hands out references that outlive its growth, and its
// index arithmetic must hold on both sides of every block boundary.
#include "sheetmetal/block_vector.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

struct Item {
  long long a;
  unsigned b;
};

template <std::size_t FIRST>
void expectCountsAround(std::size_t count) {
  sm::BlockVector<Item, FIRST> v;
  for (std::size_t i = 0; i < count; ++i)
    v.push_back({static_cast<long long>(i) * 3 - 7, static_cast<unsigned>(i)});
  ASSERT_EQ(v.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(v[i].a, static_cast<long long>(i) * 3 - 7) << FIRST << " " << i;
    EXPECT_EQ(v[i].b, i) << FIRST << " " << i;
  }
  if (count) EXPECT_EQ(v.back().b, count - 1);
}

TEST(BlockVector, HoldsEveryElementAroundBlockBoundaries) {
  // Blocks of 4, 8, 16, 32 ... start at 0, 4, 12, 28, 60.
  for (std::size_t count : {0, 1, 3, 4, 5, 11, 12, 13, 27, 28, 29, 59, 60, 61, 1000})
    expectCountsAround<4>(count);
  for (std::size_t count : {63, 64, 65, 191, 192, 193, 100000}) expectCountsAround<64>(count);
}

TEST(BlockVector, ClearedRefillsFromTheStart) {
  sm::BlockVector<Item, 8> v;
  for (unsigned i = 0; i < 20; ++i) v.push_back({i, i});
  v.clear();
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.size(), 0U);
  // Refilled past the blocks it kept and into a new one.
  for (unsigned i = 0; i < 30; ++i) v.push_back({-static_cast<long long>(i), i + 100});
  ASSERT_EQ(v.size(), 30U);
  for (unsigned i = 0; i < 30; ++i) {
    EXPECT_EQ(v[i].a, -static_cast<long long>(i));
    EXPECT_EQ(v[i].b, i + 100);
  }
}

TEST(BlockVector, ReferencesStayValidWhileItGrows) {
  sm::BlockVector<Item, 16> v;
  std::vector<const Item*> seen;
  for (unsigned i = 0; i < 1000; ++i) {
    v.push_back({i, i});
    seen.push_back(&v[i]);
  }
  for (unsigned i = 0; i < 1000; ++i) {
    EXPECT_EQ(seen[i], &v[i]) << i;
    EXPECT_EQ(seen[i]->b, i);
  }
  // Written through a reference taken before the growth.
  Item& first = v[0];
  for (unsigned i = 0; i < 100; ++i) v.push_back({0, 0});
  first.b = 77;
  EXPECT_EQ(v[0].b, 77U);
}

}  // namespace
