// Fields and input groups of the reducer pages.
#include "reducer_pages.hpp"

namespace sm::catalogue::reducer {
namespace {

// Group title shared by every reducer page. The ids in allowanceGroup must match those that
// addAllowances pushes, or the group would name fields that do not exist.
constexpr const char* ALLOWANCE_GROUP = "接口加口与搭接";

// The three allowances every reducer page ends with.
void addAllowances(Fields& f, const std::string& k) {
  // Ids are built from the page key, so "r3" gives r3_ab, r3_as and r3_lap. readAllowances reads
  // them with the same fallbacks (5, 5, 2.5), so a default changed here must also change there.
  f.push_back({k + "_ab", "大头加口", "沿母线往外加", 5, ""});
  f.push_back({k + "_as", "小头加口", "沿母线往里加", 5, ""});
  f.push_back({k + "_lap", "环缝搭节", "接缝两边各加", 2.5, ""});
}

Group allowanceGroup(const std::string& k) { return {ALLOWANCE_GROUP, {k + "_ab", k + "_as", k + "_lap"}}; }

}  // namespace

// The mode adds at most one offset field: "two" adds r1_etwo, "obl" adds r1_eobl, and other modes
// add none. runR1 reads an offset only for those two modes and works it out for "con".
Fields r1Fields(const std::string& mode, const Request&) {
  Fields f = {{"r1_Cb", "大周长", "", 100, ""},
              {"r1_Cs", "小周长", "", 60, ""},
              {"r1_h", "实际高", "垂高", 25, ""},
              {"r1_n", "展开等分数", "sel:12,16", 16, ""},
              {"r1_parts", "圆周分片（份数）", "1 = 一个接口在最底", 1, ""}};
  if (mode == "two") f.push_back({"r1_etwo", "外偏距", "向内缩进为正", 3, ""});
  if (mode == "obl") f.push_back({"r1_eobl", "外偏距", "越过垂直线填负数", -5, ""});
  addAllowances(f, "r1");
  return f;
}

Fields r2Fields(const std::string&, const Request&) {
  Fields f = {{"r2_h", "垂高", "", 80, ""},
              {"r2_Cb", "大周长", "", 100, ""},
              {"r2_Cs", "小周长", "", 60, ""},
              {"r2_e", "外偏距", "0 = 一侧壁垂直", 0, ""},
              {"r2_parts", "圆周分片（份数）", "24 等分的 1/2/4… 份", 1, ""}};
  addAllowances(f, "r2");
  return f;
}

Fields r3Fields(const std::string&, const Request&) {
  Fields f = {{"r3_Cb", "大头周长", "", 300, ""},
              {"r3_Cs", "小头周长", "", 240, ""},
              {"r3_L", "实际斜长", "沿母线量", 30, ""},
              {"r3_p", "翻折份数", "翻折分份", 11, ""},
              {"r3_c", "分节：第一段斜长", "从小头起", 10, ""},
              {"r3_sheets", "圆周分片（份数）", "大头 / 小头周长平分", 1, ""}};
  addAllowances(f, "r3");
  return f;
}

Fields r5Fields(const std::string&, const Request&) {
  Fields f = {{"r5_Cb", "大头周长", "", 1648, ""},
              {"r5_Cs", "小头周长", "", 648, ""},
              {"r5_L", "高斜长", "", 1000, ""},
              {"r5_n", "周向分片", "每带分几片", 8, ""},
              {"r5_k", "带数", "", 10, ""},
              {"r5_cs", "各带斜长", "逗号隔开，从大头起；留空 = 均分", "", "txt"},
              {"r5_pick", "查看第几带", "", 1, ""}};
  addAllowances(f, "r5");
  return f;
}

Fields r7Fields(const std::string&, const Request&) {
  Fields f = {{"r7_h", "罐弓高", "", 72.5, ""},    {"r7_C", "罐周长", "", 1850.4, ""},
              {"r7_cap", "极帽直径", "", 40, ""},  {"r7_g", "周份数", "瓣数", 22, ""},
              {"r7_s", "弧长份数", "节数", 5, ""}, {"r7_pick", "查看第几节", "", 1, ""}};
  addAllowances(f, "r7");
  return f;
}

// Gives no groups for any mode other than ecc, con, two or obl. For ecc and con the middle group
// holds only r1_n and r1_parts.
std::optional<Groups> r1Groups(const std::string& mode, const std::vector<std::string>&) {
  std::vector<std::string> parts = {"r1_n", "r1_parts"};
  if (mode == "two")
    parts.push_back("r1_etwo");
  else if (mode == "obl")
    parts.push_back("r1_eobl");
  else if (mode != "ecc" && mode != "con")
    return std::nullopt;
  return Groups{{"大小头与实际高", {"r1_Cb", "r1_Cs", "r1_h"}}, {"分份与偏距", parts}, allowanceGroup("r1")};
}

std::optional<Groups> r2Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"大小头周长", {"r2_Cb", "r2_Cs"}},
                {"垂高、偏距与分片", {"r2_h", "r2_e", "r2_parts"}},
                allowanceGroup("r2")};
}

std::optional<Groups> r3Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"大小头与斜长", {"r3_Cb", "r3_Cs", "r3_L"}},
                {"分份与分节", {"r3_p", "r3_c", "r3_sheets"}},
                allowanceGroup("r3")};
}

// Every r5 field appears in exactly one group, with the allowances last, as on the other reducer
// pages.
std::optional<Groups> r5Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"大小头周长", {"r5_Cb", "r5_Cs"}},
                {"斜长与分带", {"r5_L", "r5_n", "r5_k"}},
                {"各带尺寸与查看", {"r5_cs", "r5_pick"}},
                allowanceGroup("r5")};
}

std::optional<Groups> r7Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"罐顶基本尺寸", {"r7_h", "r7_C", "r7_cap"}},
                {"分份与查看", {"r7_g", "r7_s", "r7_pick"}},
                allowanceGroup("r7")};
}

}  // namespace sm::catalogue::reducer
