/*
 * Provides helpers shared by the elbow pages. They build station labels, turn a kernel profile
 * plus its labels into the output's JSON and its deferred drawing, and build the whole-set table
 * and tip. They also convert one specific kernel refusal into a page error. profileFigure supplies
 * the seam-lapped profile that profileJson and profileDraw then describe.
 */
#include "elbow_page_parts.hpp"

#include <cstring>

#include "figure_format.hpp"
#include "page_helpers.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/kernel/common.hpp"
#include "sheetmetal/kernel/profile_json.hpp"

namespace sm::catalogue::elbow {

using Json = nlohmann::json;

// j is zero-based and shown as j + 1. With n = 12: j = 0 gives "站 1 内弧", j = 6 gives "站 7 外弧", j =
// 3 gives "站 4 侧面", and any other j gives just the number.
std::string elbLab(int j, int n) {
  std::string s = "站 " + plain(j + 1);
  if (j == 0) return s + " 内弧";
  if (n % 2 == 0 && j == n / 2) return s + " 外弧";
  if (n % 4 == 0 && j == n / 4) return s + " 侧面";
  return s;
}

// The names are copied into the closure. An index outside the list falls back to the number j + 1.
std::function<std::string(int)> stadLab(const std::vector<std::string>& names) {
  return [names](int j) {
    return "站 " +
           (j >= 0 && static_cast<size_t>(j) < names.size() ? names[static_cast<size_t>(j)] : plain(j + 1));
  };
}

// The seam lap becomes the profile's end lap before the flat geometry is measured, so cutWidth
// (right − left) includes the lap on both sides.
ProfileFigure profileFigure(const sm::kernel::ElbowFigureOptions& options) {
  ProfileFigure f{options.prof, 0};
  f.profile.endLap = options.seam;
  const auto flat = sm::kernel::profileFlatGeometry(f.profile);
  f.cutWidth = flat.right - flat.left;
  return f;
}

// The kernel's own JSON for the profile is extended with one label per station. The station count
// is profile.hi.size(). label is called for every station, so callers set it.
Json profileJson(const sm::kernel::ProfileSpec& profile, const ProfileLabels& labels) {
  Json j = profile;
  j["name"] = labels.name;
  if (labels.nameLo) j["nameLo"] = *labels.nameLo;
  if (labels.firstName) j["firstName"] = *labels.firstName;
  Json lab = Json::array(), tags = Json::array(), extras = Json::array();
  const int stations = static_cast<int>(profile.hi.size());
  for (int s = 0; s < stations; ++s) {
    lab.push_back(labels.label(s));
    if (labels.tag) tags.push_back(labels.tag(s));
    // extras keeps one slot per station. A station with no rows gets null, and each row becomes a
    // two-element [name, value] array.
    if (!labels.extra) continue;
    auto rows = labels.extra(s);
    if (!rows) {
      extras.push_back(nullptr);
      continue;
    }
    Json r = Json::array();
    for (const auto& [name, value] : *rows) r.push_back({name, value});
    extras.push_back(r);
  }
  j["labels"] = lab;
  if (labels.tag) j["tags"] = tags;
  if (labels.extra) j["extras"] = extras;
  return j;
}

// The labels and the request's page format are copied into the closure now; the figure is drawn
// only when the returned function is called.
std::function<std::string()> profileDraw(const sm::kernel::ProfileSpec& profile, const ProfileLabels& labels,
                                         const Request& rq) {
  namespace fig = sm::drawing::fig;
  const fig::ProfileFig p{profile, labels.name, labels.nameLo, labels.firstName, labels.label, labels.tag, labels.extra};
  return [p, f = sm::catalogue::pageFmt(rq)] { return fig::profile(p, f); };
}

// One row per set measurement. The seam column names the other side when alternateSeam is set.
ResultTable setTable(const sm::kernel::ElbowSet& set, const Request& rq) {
  ResultTable t{"整套排料（从下往上）", {"页", "接缝", "最高", "最低", "下沿距料边"}, {}, std::nullopt};
  for (const auto& m : set.measurements)
    t.rows.push_back({Cell(m.name), Cell(m.alternateSeam ? "另一侧侧面" : "侧面"), Cell(rq.fmt(m.maxHeight)),
                      Cell(rq.fmt(m.minHeight)), Cell(rq.fmt(m.offset))});
  return t;
}

// Returns an empty string for the half-page view. For a whole set, the text depends on whether
// neighbouring pages share one cut line (allShared) and on whether a page gap is set.
std::string setTip(const sm::kernel::ElbowSet& set, bool whole, const Request& rq) {
  if (!whole) return "";
  std::string s = std::string(BR) + bold("整套") +
                  "：一条料从下往上 边 1 → 心 → 边 2，相邻页错开半圈（接缝一个在这侧、一个在那侧），";
  if (set.allShared) {
    s += "两页的切线正好是同一条线，一刀两用、零废料；料长 " + rq.fmt(set.len) + "。";
  } else {
    s += "相邻页各切各的";
    if (set.pageGap > 0)
      s += "，另留页间排版间距 " + rq.fmt(set.pageGap) + "（应大于设备割缝宽度）";
    else
      s += "；若启用非零割缝补偿，请另设大于割缝宽度的页间排版间距";
    s += "。";
  }
  return s + "立体里显示整套弯头。";
}

// Only a KernelError whose message equals NEGATIVE_PAGE_HEIGHT exactly is turned into an output.
// Any other error is rethrown unchanged.
ComponentOutput refuseNegativeHeights(const std::function<ComponentOutput()>& step) {
  try {
    return step();
  } catch (const sm::kernel::KernelError& e) {
    if (std::strcmp(e.what(), sm::kernel::NEGATIVE_PAGE_HEIGHT) == 0) return E("尺寸对不上", e.what());
    throw;
  }
}

// The default is 25 passed through pagekit::mmDefault with the request.
FieldSpec seamField(const std::string& id, const Request& rq) {
  return {id, "环缝搭接", "周长两侧各加", Default(pagekit::mmDefault(rq, 25)), ""};
}

}  // namespace sm::catalogue::elbow
