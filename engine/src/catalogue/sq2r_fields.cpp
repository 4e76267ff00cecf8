// Fields and input groups of the square-to-round pages.
#include "sq2r_pages.hpp"

namespace sm::catalogue::sq2r {
namespace {

// Allowances and marker notches, the same on both pages.
void addFinishing(Fields& f, const std::string& k) {
  // readFinishing rejects any value other than 1, 2, 4 or 8. The defaults here match Finishing and
  // readFinishing's fallbacks.
  f.push_back({k + "_parts", "分份", "sel:1,2,4,8", 2, ""});
  f.push_back({k + "_ard", "园加口", "加在圆口", 5, ""});
  f.push_back({k + "_lap", "环缝搭接", "两片接口处各加", 2.5, ""});
  f.push_back({k + "_asq", "方口加口", "加在方口长、宽", 5, ""});
  // Depth and angle are turned into marks only when rq.isAuto(). readFinishing requires the angle
  // to be strictly between 0 and 90.
  f.push_back({k + "_md", "分份线豁口深", "圆口端头 · V 形", 0.5, ""});
  f.push_back({k + "_ma", "分份线豁口角", "度", 10, ""});
}

// k_parts is left out here because each page places it in its own second group.
Groups finishingGroups(const std::string& k) {
  return {{"接口加口与搭接", {k + "_ard", k + "_lap", k + "_asq"}}, {"分份线豁口", {k + "_md", k + "_ma"}}};
}

}  // namespace

Fields s1Fields(const std::string&, const Request&) {
  Fields f = {{"s1_L", "长", "", 500, ""},
              {"s1_W", "宽", "", 500, ""},
              {"s1_H", "高", "垂高", 100, ""},
              {"s1_C", "周长", "圆口", 1570.8, ""},
              {"s1_n", "份数", "sel:20,36", 20, ""}};
  addFinishing(f, "s1");
  return f;
}

Fields s2Fields(const std::string&, const Request&) {
  Fields f = {{"s2_C", "圆周长", "", 628.32, ""},
              {"s2_L", "长", "", 200, ""},
              {"s2_W", "宽", "", 200, ""},
              {"s2_H", "垂高", "", 120, ""},
              {"s2_e", "外偏距", "圆外缘到近端短边；伸出填负", 0, ""}};
  addFinishing(f, "s2");
  return f;
}

std::optional<Groups> s1Groups(const std::string&, const std::vector<std::string>&) {
  // The page-specific groups come first, then the two finishing groups are appended.
  Groups g = {{"方口与高度", {"s1_L", "s1_W", "s1_H"}}, {"圆口与分片", {"s1_C", "s1_n", "s1_parts"}}};
  for (auto& x : finishingGroups("s1")) g.push_back(x);
  return g;
}

std::optional<Groups> s2Groups(const std::string&, const std::vector<std::string>&) {
  Groups g = {{"方口与高度", {"s2_L", "s2_W", "s2_H"}}, {"圆口偏距与分片", {"s2_C", "s2_e", "s2_parts"}}};
  for (auto& x : finishingGroups("s2")) g.push_back(x);
  return g;
}

}  // namespace sm::catalogue::sq2r
