// Every component at its defaults, in both units and both machining modes,
// and the unit round trip of the elbow, head, plate and box pages.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "page_run.hpp"

namespace sm::catalogue {
namespace {

using namespace pagetest;

const std::vector<std::string> MINE = {"e1", "e2", "e3", "e4", "e5", "h1",
                                       "h2", "v1", "v4", "v5", "v6", "v7"};

// The value maps to try for a page: each mode, and each part-count set.
std::vector<Vals> variantsOf(const PageSpec& p) {
  std::vector<Vals> out;
  if (p.modes.empty()) out.push_back({});
  for (const auto& m : p.modes) out.push_back({{p.k + "_mode", m.id}});
  const std::map<std::string, std::vector<std::string>> sets = {
      {"e1", {"16", "24", "48"}}, {"e2", {"24", "48", "80"}}, {"h1", {"10", "12", "18", "20"}}};
  if (auto it = sets.find(p.k); it != sets.end())
    for (const auto& n : it->second) out.push_back({{p.k + "_n", n}});
  if (p.k == "e1" || p.k == "e2") out.push_back({{p.k + "_view", "整套"}});
  if (p.k == "h1") out.push_back({{"h1_view", "下料页"}});
  return out;
}

std::string describe(const std::string& k, const Vals& v, int unit, const std::string& machining) {
  std::ostringstream s;
  s << k << " unit " << unit << " " << machining;
  for (const auto& [id, t] : v) s << " " << id << "=" << t;
  return s.str();
}

TEST(CatalogueSweep, EveryReadyPageRunsAtItsDefaults) {
  for (const auto& k : MINE) EXPECT_TRUE(findPage(k)->behaviour.run) << k;
  for (const auto& p : pages()) {
    if (!p.behaviour.run) continue;  // a family still being built
    for (const Vals& base : variantsOf(p))
      for (int unit : {UNIT_CM, UNIT_MM})
        for (const char* machining : {"MANUAL", "AUTO"}) {
          // A page switched to millimetres keeps its defaults' sizes.
          const Vals vals = unit == UNIT_MM ? convertUnit(base, UNIT_CM, UNIT_MM) : base;
          Json out;
          // outputJson refuses any non-finite number.
          ASSERT_NO_THROW(out = run(p.k, vals, unit, machining)) << describe(p.k, base, unit, machining);
          EXPECT_FALSE(out.contains("err"))
              << describe(p.k, base, unit, machining) << " " << out.value("err", Json());
          EXPECT_FALSE(out["key"].empty()) << describe(p.k, base, unit, machining);
        }
  }
}

std::vector<double> numbersIn(const std::string& text) {
  std::vector<double> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t cut = text.find(" × ", at);
    out.push_back(std::stod(text.substr(at, cut - at)));
    if (cut == std::string::npos) break;
    at = cut + std::string(" × ").size();
  }
  return out;
}

TEST(CatalogueSweep, UnitSwitchKeepsEverySizeAndRoundTrips) {
  // Rows that show lengths inside texts of their own.
  const std::set<std::string> lengthTexts = {"半径", "口端豁口", "另一端豁口"};
  for (const auto& k : MINE) {
    for (Vals base : variantsOf(*findPage(k))) {
      // The triangle page seeds plain numbers, whatever the unit.
      if (k == "v7") base = {{"v7_A", "50"}, {"v7_B", "40"}, {"v7_C", "30"}};
      const std::string what = describe(k, base, UNIT_CM, "AUTO");
      const Json cm = run(k, base, UNIT_CM, "AUTO");
      const Vals mmVals = convertUnit(base, UNIT_CM, UNIT_MM);
      const Json mm = run(k, mmVals, UNIT_MM, "AUTO");
      ASSERT_FALSE(mm.contains("err")) << what << mm["err"];
      ASSERT_EQ(cm["key"].size(), mm["key"].size()) << what;
      for (size_t i = 0; i < cm["key"].size(); ++i) {
        const Json& a = cm["key"][i];
        const Json& b = mm["key"][i];
        EXPECT_EQ(a[0], b[0]) << what;
        if (lengthTexts.count(a[0])) continue;
        if (a.size() > 4) {
          // Angles, counts and texts read the same; the area is the one
          // unit-bearing row with its own unit.
          if (a[4] != "cm²") EXPECT_EQ(a[2], b[2]) << what << " " << a[0];
          continue;
        }
        const auto x = numbersIn(a[2]), y = numbersIn(b[2]);
        ASSERT_EQ(x.size(), y.size()) << what << " " << a[0];
        for (size_t j = 0; j < x.size(); ++j) EXPECT_NEAR(y[j], x[j] * 10, 0.1) << what << " " << a[0];
      }
      // Back to centimetres: the same answer as before the switch.
      const Json back = run(k, convertUnit(mmVals, UNIT_MM, UNIT_CM), UNIT_CM, "AUTO");
      EXPECT_EQ(back["key"], cm["key"]) << what;
      EXPECT_EQ(back["list"], cm["list"]) << what;
      EXPECT_EQ(back["tip"], cm["tip"]) << what;
    }
  }
}

}  // namespace
}  // namespace sm::catalogue
