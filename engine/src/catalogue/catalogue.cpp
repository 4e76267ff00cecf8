/*
 * Holds the fixed list of component pages and their categories, and answers per-page questions
 * about modes, input fields and results. Page records start as plain data with an empty behaviour.
 * buildPages runs every add*Pages registrar into one PageRegistry and copies each registered
 * behaviour onto the record with the same key. pages() builds that list once, on its first call,
 * and never changes it afterwards, so pointers from findPage stay valid. Callers resolve a mode
 * with modeOf or effectiveMode, get inputs from fieldsFor or fieldsOf, and get the result from
 * runPage.
 */
#include "sheetmetal/catalogue/catalogue.hpp"

#include <algorithm>
#include <stdexcept>

#include "page_table.hpp"

namespace sm::catalogue {
namespace {

// Message of the CatalogueError that runPage throws for a page with no run behaviour.
constexpr const char* NO_PAGE_BEHAVIOUR = "这个构件还不能计算";

// Each record ends with an empty behaviour that buildPages fills in later. The family values match
// the category ids in cats(). The first entry of each modes list is the mode modeOf picks when
// none is given.
std::vector<PageSpec> catalogueRecords() {
  // k, name, desc, family, icon, solid, nestCutOnly, modes
  return {
      {"t1",
       "三通",
       "等径 / 异径 / 偏心",
       "tee",
       "tee",
       true,
       true,
       {{"con", "同心", "支管在主管正中"}, {"ecc", "偏心", "支管偏向一侧"}},
       {}},
      {"t2", "万能三通", "斜三通 · 任意角度", "tee", "tee", true, true, {}, {}},
      {"t3", "管斜接平面", "管口斜切 · 12 份", "tee", "miter", true, true, {}, {}},
      {"r1",
       "万能大小头",
       "正心 / 偏心 / 两面偏 / 斜锥",
       "red",
       "reducer",
       true,
       true,
       {{"ecc", "正偏心", "一侧壁垂直（默认）"},
        {"con", "正同心", "两口同轴"},
        {"two", "两面偏", "两侧都斜"},
        {"obl", "斜锥体", "小头越过垂直线"}},
       {}},
      {"r2", "偏心大小头三角形法", "24 份 · 实长线与对角线", "red", "reducer", true, true, {}, {}},
      {"r3", "正大小头", "翻折分份 · 平弦 · 分节", "red", "cone", true, true, {}, {}},
      {"r5", "大小头分带十节", "烟囱收口 / 反应釜锥底", "red", "bands", true, true, {}, {}},
      {"r7", "罐顶球缺", "分节分瓣", "red", "cap", true, true, {}, {}},
      {"s1", "天方地圆", "正方 / 长方 · 20 / 36 份 · 分 1/2/4/8 片", "sq", "sq", true, true, {}, {}},
      {"s2", "偏心天方地圆", "长方 · 圆口偏向一端 · 分 1/2/4/8 片", "sq", "sq", true, true, {}, {}},
      {"e1",
       "弯头",
       "90° 虾米弯 · 12 / 16 / 24 / 48 份",
       "elb",
       "elbow",
       true,
       false,
       {{"arc", "量铁外弧", "钢弯头外侧弧长"}, {"chord", "量实测斜长", "内侧两端口内边缘直线距离"}},
       {}},
      {"e2", "任意角弯头", "量铁外弧内弧 · 12 / 24 / 48 / 80 份", "elb", "elbow", true, false, {}, {}},
      {"e3",
       "角门弯头",
       "尖内角 · 2 心 / 3 心",
       "elb",
       "elbow",
       true,
       false,
       {{"edge", "边", "两端斜切段"},
        {"link", "接边心页", "一侧接边一侧接中心"},
        {"center", "中心页", "3 心时有"}},
       {}},
      {"e4",
       "保冷直角 12 份",
       "多节心边 · 验证好用",
       "elb",
       "elbow",
       true,
       false,
       {{"edge", "边", "斜切直管段"}, {"heart", "心", "跑道形心页"}},
       {}},
      {"e5",
       "保冷直角 16 份",
       "多心 · 接边心页 + 中心页",
       "elb",
       "elbow",
       true,
       false,
       {{"edge", "边页", ""}, {"link", "接边心页", ""}, {"center", "中心页", ""}},
       {}},
      {"h1", "封头", "罐顶 / 反应釜 · 10~20 份 · 下料页打孔", "head", "gore", true, true, {}, {}},
      {"h2", "正圆", "周长 / 直径互算 · 整圆下料", "head", "circle", false, true, {}, {}},
      {"v1",
       "上方下圆阀门盒",
       "阀门盒 / 圆法兰盒 · 插口带板 · 堵片",
       "valve",
       "valve",
       true,
       false,
       {{"box", "上方下圆阀门盒", ""}, {"fl", "圆法兰盒", ""}},
       {}},
      {"v4",
       "吊耳盒",
       "管上罩盒 · 带板 / 插口 / 堵",
       "valve",
       "valve",
       true,
       false,
       {{"belt", "带板（盒身）", "围盒身一圈"},
        {"sock", "插口（围板）", "上下加 2.5 · 两端加 2"},
        {"cap", "堵（端板）", "每端 1 片 · 共 2 片"}},
       {}},
      {"v5", "排盒（方桶）", "长方口方桶 · 搭接 · 两端豁口", "valve", "valve", true, false, {}, {}},
      {"v6", "可变平板", "三块板合并 · 居中 / 一头齐", "plate", "plate", false, true, {}, {}},
      {"v7", "任意三角形", "三边三角 · 任填 3 个求其余", "plate", "tri", false, true, {}, {}},
  };
}

// Registry entries are applied in the order they were added. A key that has no record is dropped,
// and a key added twice keeps its later behaviour.
std::vector<PageSpec> buildPages() {
  std::vector<PageSpec> pages = catalogueRecords();
  PageRegistry reg;
  addTeePages(reg);
  addReducerPages(reg);
  addSq2rPages(reg);
  addElbowPages(reg);
  addHeadPlatePages(reg);
  addBoxPages(reg);
  for (const auto& entry : reg.entries) {
    auto it = std::find_if(pages.begin(), pages.end(), [&](const PageSpec& p) { return p.k == entry.first; });
    if (it != pages.end()) it->behaviour = entry.second;
  }
  return pages;
}

}  // namespace

// The static is built on the first call and shared by every later call.
const std::vector<Cat>& cats() {
  static const std::vector<Cat> c = {{"tee", "三通"},  {"red", "大小头"}, {"sq", "天方地圆"},
                                     {"elb", "弯头"},  {"head", "封头"},  {"valve", "阀门盒"},
                                     {"plate", "平板"}};
  return c;
}

const std::vector<PageSpec>& pages() {
  static const std::vector<PageSpec> p = buildPages();
  return p;
}

// Linear search over the built pages; returns nullptr for an unknown key.
const PageSpec* findPage(const std::string& k) {
  for (const auto& p : pages())
    if (p.k == k) return &p;
  return nullptr;
}

void PageRegistry::add(const std::string& k, PageBehaviour b) { entries.emplace_back(k, b); }

// Reads "<k>_mode", for example "r1_mode". A missing or empty value gives the first listed mode
// ("ecc" for r1). Any other value is returned as given, without checking it against the list.
std::string modeOf(const PageSpec& p, const Vals& vals) {
  if (p.modes.empty()) return "";
  auto it = vals.find(p.k + "_mode");
  if (it == vals.end() || it->second.empty()) return p.modes.front().id;
  return it->second;
}

// A page without hideModes hides nothing.
std::vector<std::string> hiddenModes(const PageSpec& p, const std::string& mode, const Request& rq) {
  if (!p.behaviour.hideModes) return {};
  return p.behaviour.hideModes(mode, rq);
}

// Fallback order is the requested mode, then hiddenFallback, then the first unhidden mode in
// declared order. For example, if r1 hides "ecc" and has no fallback, the result is "con". If
// every mode is hidden, the requested mode is kept.
std::string effectiveMode(const PageSpec& p, const Request& rq) {
  std::string mode = modeOf(p, rq.vals);
  auto hidden = hiddenModes(p, mode, rq);
  if (std::find(hidden.begin(), hidden.end(), mode) == hidden.end()) return mode;
  const std::string& fallback = p.behaviour.hiddenFallback;
  if (!fallback.empty() && std::find(hidden.begin(), hidden.end(), fallback) == hidden.end()) return fallback;
  for (const auto& m : p.modes)
    if (std::find(hidden.begin(), hidden.end(), m.id) == hidden.end()) return m.id;
  return mode;
}

// A page without a fields builder and a builder that throws a std::exception both give nullopt.
std::optional<Fields> fieldsFor(const PageSpec& p, const std::string& mode, const Request& rq) {
  if (!p.behaviour.fields) return std::nullopt;
  try {
    return p.behaviour.fields(mode, rq);
  } catch (const std::exception&) {
    return std::nullopt;  // the field machinery never throws
  }
}

// Uses the requested mode as read from the values, not effectiveMode.
std::optional<Fields> fieldsOf(const PageSpec& p, const Request& rq) {
  return fieldsFor(p, modeOf(p, rq.vals), rq);
}

// Throws rather than returning an error output, so callers must handle CatalogueError for pages
// that have not been registered.
ComponentOutput runPage(const PageSpec& p, const Request& rq) {
  if (!p.behaviour.run) throw CatalogueError(NO_PAGE_BEHAVIOUR);
  return p.behaviour.run(rq);
}

}  // namespace sm::catalogue
