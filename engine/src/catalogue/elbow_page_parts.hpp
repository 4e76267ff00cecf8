// Pieces shared by the elbow pages: station labels, the labelled page profile
// the outputs carry, the whole-set table and tip, and the kernel refusal the
// pages report themselves.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/kernel/profile.hpp"

namespace sm::catalogue::elbow {

using ExtraRows = std::vector<std::pair<std::string, std::string>>;

// "站 " and the station number, with 内弧 / 外弧 / 侧面 at the quarter marks.
std::string elbLab(int j, int n);
std::function<std::string(int)> stadLab(const std::vector<std::string>& names);

// The page members of a profile: row names and per-station texts.
struct ProfileLabels {
  std::string name;
  std::optional<std::string> nameLo, firstName;
  std::function<std::string(int)> label;
  std::function<std::string(int)> tag;                 // may be empty
  std::function<std::optional<ExtraRows>(int)> extra;  // may be empty
};

// The drawn page: its profile with the seam lap as end lap, and its cut width.
struct ProfileFigure {
  sm::kernel::ProfileSpec profile;
  double cutWidth = 0;
};
ProfileFigure profileFigure(const sm::kernel::ElbowFigureOptions& options);

// The profile as the output carries it: the kernel's data plus the labels as
// per-station arrays (labels, tags, extras).
nlohmann::json profileJson(const sm::kernel::ProfileSpec& profile, const ProfileLabels& labels);

// The flat figure of a drawn page with its labels.
std::function<std::string()> profileDraw(const sm::kernel::ProfileSpec& profile, const ProfileLabels& labels,
                                         const Request& rq);

ResultTable setTable(const sm::kernel::ElbowSet& set, const Request& rq);
std::string setTip(const sm::kernel::ElbowSet& set, bool whole, const Request& rq);

// Runs a page step, turning the kernel's negative-page-height refusal into
// the page's own titled error; other throws pass on to the page shell.
ComponentOutput refuseNegativeHeights(const std::function<ComponentOutput()>& step);

// The 25 mm seam-lap field shared by every elbow page.
FieldSpec seamField(const std::string& id, const Request& rq);

inline constexpr const char* SEAM_NEGATIVE_TITLE = "环缝搭接不能为负";
inline constexpr const char* SEAM_NEGATIVE_MESSAGE = "请输入 0 或正数，0 表示不留端部搭接。";

void addVariantElbowPages(PageRegistry& r);  // e3, e4, e5

}  // namespace sm::catalogue::elbow
