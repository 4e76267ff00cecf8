// Catalogue records and input steps.
#include "sheetmetal/catalogue/flow.hpp"

#include <gtest/gtest.h>

#include <map>

namespace sm::catalogue {
namespace {

TEST(CatalogueRecords, TwentyTwoPagesInMenuOrder) {
  std::string ids;
  for (const auto& p : pages()) ids += p.k + " ";
  EXPECT_EQ(ids, "t1 t2 t3 r1 r2 r3 r5 r7 s1 s2 e1 e2 e3 e4 e5 h1 h2 v1 v4 v5 v6 v7 ");
  EXPECT_EQ(findPage("r4"), nullptr);
  ASSERT_EQ(cats().size(), 7u);
  for (const auto& p : pages()) {
    bool known = false;
    for (const auto& c : cats()) known |= c.key == p.cat;
    EXPECT_TRUE(known) << p.k;
  }
  EXPECT_EQ(findPage("h2")->solid, false);
  EXPECT_EQ(findPage("e1")->nestCutOnly, false);
  EXPECT_EQ(findPage("r1")->modes.at(3).sub, "小头越过垂直线");
}

Groups sized(std::initializer_list<int> sizes) {
  Groups g;
  int n = 0;
  for (int s : sizes) {
    Group one{"g" + std::to_string(g.size()), {}};
    for (int i = 0; i < s; ++i) one.fields.push_back("f" + std::to_string(n++));
    g.push_back(one);
  }
  return g;
}

TEST(CatalogueFlow, StepsSplitNearestHalfEarlierOnTie) {
  struct Case {
    Groups g;
    std::vector<size_t> sizes;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {sized({2, 3, 2}), {2, 5}, {"主体尺寸与形态", "加工与下料设置"}},
      {sized({3, 2, 3}), {3, 5}, {"主体尺寸与形态", "加工与下料设置"}},
      {sized({2, 3, 3, 3, 2, 2}), {8, 7}, {"主体尺寸与形态", "加工与下料设置"}},
      {sized({2, 3}), {5}, {"填写尺寸与加工参数"}},
      {sized({3, 3}), {6}, {"填写尺寸与加工参数"}},
      {sized({7}), {7}, {"g0"}},
  };
  for (const auto& c : cases) {
    auto s = steps(c.g);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->size(), c.sizes.size());
    for (size_t i = 0; i < s->size(); ++i) {
      EXPECT_EQ((*s)[i].fields.size(), c.sizes[i]);
      EXPECT_EQ((*s)[i].name, c.names[i]);
    }
  }
  EXPECT_FALSE(steps(std::optional<Groups>{}));
}

// Every field of every mode (and of every part-count set) stands in exactly
// one group, and the groups name no field that is not shown.
TEST(CatalogueFlow, GroupsCoverEveryFieldExactlyOnce) {
  for (const auto& p : pages()) {
    if (!p.behaviour.fields) continue;
    ASSERT_TRUE(p.behaviour.groups) << p.k;
    std::vector<std::string> modes;
    for (const auto& m : p.modes) modes.push_back(m.id);
    if (modes.empty()) modes.push_back("");
    for (const auto& mode : modes) {
      std::vector<Vals> variants{{}};
      auto base = fieldsFor(p, mode, Request{});
      ASSERT_TRUE(base) << p.k << mode;
      if (!p.behaviour.setField.empty())
        for (const auto& f : *base)
          if (f.id == p.behaviour.setField)
            for (const auto& c : choicesOf(f)) variants.push_back({{f.id, c}});
      for (const auto& vals : variants) {
        auto fields = fieldsFor(p, mode, Request{vals, UNIT_CM, "MANUAL"});
        std::vector<std::string> shown;
        for (const auto& f : *fields) shown.push_back(f.id);
        auto gs = groups(p.k, mode, shown);
        ASSERT_TRUE(gs) << p.k << " " << mode;
        std::map<std::string, int> seen;
        for (const auto& g : *gs)
          for (const auto& id : g.fields) ++seen[id];
        for (const auto& id : shown) EXPECT_EQ(seen[id], 1) << p.k << " " << mode << " " << id;
        EXPECT_EQ(seen.size(), shown.size()) << p.k << " " << mode;
      }
    }
  }
}

TEST(CatalogueFlow, KnownStepCuts) {
  auto t2 = steps("t2", "", {});
  ASSERT_TRUE(t2);
  EXPECT_EQ(t2->at(0).fields.size(), 2u);
  auto r1 = steps("r1", "ecc", {});
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->at(0).fields.size(), 3u);
  EXPECT_EQ(r1->at(1).fields.size(), 5u);
  auto t1 = steps("t1", "ecc", {});
  ASSERT_EQ(t1->size(), 1u);
  EXPECT_EQ(t1->at(0).name, "填写尺寸与加工参数");
  EXPECT_FALSE(groups("t1", "nope", {}));
  EXPECT_EQ(setPrefix("e1", {"e1_n", "e1_view", "e1_16_P"}), "e1_16_");
  EXPECT_EQ(setPrefix("e1", {"e1_n"}), "");
}

}  // namespace
}  // namespace sm::catalogue
