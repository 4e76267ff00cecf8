// The square tube page v5: one sheet folded into a four-sided barrel, a U or a
// corner box, with laps on both sides and V notches at the folds.
#include <algorithm>
#include <cmath>

#include "box_page_parts.hpp"
#include "figure_format.hpp"
#include "page_helpers.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/plate.hpp"

namespace sm::catalogue {
namespace {

namespace K = sm::kernel;
using pagekit::len;
using pagekit::withUnit;

// Option text that selects cutting both ends; it must stay equal to the second choice of the
// v5_ends field.
constexpr const char* ENDS_CUT = "切";

// Older records stored the long and the wide side once (v5_L, v5_W).
double longSideDefault(const Request& rq) { return rq.val("v5_L", 30); }
// With no stored v5_W the wide side falls back to 20.
double wideSideDefault(const Request& rq) { return rq.val("v5_W", 20); }

// The legacy long and wide values become the defaults of all four sides, so a record holding only
// v5_L and v5_W still shows its sizes.
Fields v5Fields(const std::string&, const Request& rq) {
  const double L = longSideDefault(rq), W = wideSideDefault(rq);
  return {
      {"v5_len", "桶长", "", Default(100), ""},
      {"v5_s1", "一方口长", "", Default(L), ""},
      {"v5_s2", "二方口宽", "", Default(W), ""},
      {"v5_s3", "三方口长", "U 型可保留，角盒填 0", Default(L), ""},
      {"v5_s4", "四方口宽", "U 型填 0", Default(W), ""},
      {"v5_lw", "一侧搭接口", "", Default(5), ""},
      {"v5_ll", "另一侧搭接口", "", Default(5), ""},
      {"v5_d1", "口端豁口深", "每个交点 · V 形", Default(0.9), ""},
      {"v5_a1", "口端豁口角", "度", Default(10), ""},
      {"v5_d2", "另一端豁口深", "每个交点 · V 形", Default(4.3), ""},
      {"v5_a2", "另一端豁口角", "度", Default(35), ""},
      {"v5_ends", "两端边", "sel:不切（板边即桶端）,切", Default("不切（板边即桶端）"), ""},
  };
}

std::optional<Groups> v5Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"桶长与前两边", {"v5_len", "v5_s1", "v5_s2"}},
                {"另两边与搭接", {"v5_s3", "v5_s4", "v5_lw"}},
                {"另一侧搭接与首端豁口", {"v5_ll", "v5_d1", "v5_a1"}},
                {"尾端豁口与两端边", {"v5_d2", "v5_a2", "v5_ends"}}};
}

// Half the opening of a V notch at the edge, d·tan(a/2): depth 4.3 at 35° gives about 1.36, an
// opening of about 2.71.
double notchHalfWidth(double d, double aDeg) { return d * std::tan(aDeg * K::RAD / 2); }

std::string notchText(double d, double aDeg, const Request& rq) {
  return rq.fmt(d) + " 深 " + fmt(aDeg, 0) + "°";
}

ComponentOutput v5Run(const Request& rq) {
  const double L = longSideDefault(rq), W = wideSideDefault(rq);
  const double length = rq.val("v5_len", 100);
  const double s[4] = {rq.val("v5_s1", L), rq.val("v5_s2", W), rq.val("v5_s3", L), rq.val("v5_s4", W)};
  const double lapW = rq.val("v5_lw", 5), lapL = rq.val("v5_ll", 5);
  const double d1 = rq.val("v5_d1", 0.9), a1 = rq.val("v5_a1", 10), d2 = rq.val("v5_d2", 4.3),
               a2 = rq.val("v5_a2", 35);
  // The mouth-end notch is cut only when this is true.
  const bool plasma = rq.isAuto();

  if (!(length > 0 && s[0] > 0 && s[1] > 0 && s[2] >= 0 && s[3] >= 0))
    return E("尺寸对不上", "桶长、一方口长、二方口宽要是正数；三方、四方可以填 0。");
  // Shapes follow from sides three and four: both positive is a barrel, only side four zero is a
  // U, both zero is a corner box.
  if (s[2] == 0 && s[3] > 0)
    return E("四方面不能单独保留", "三方口长填 0 时，四方口宽也要填 0；要做 U 型只把四方口宽填 0。");
  // Angles strictly between 0 and 90 keep the tangent above finite and positive.
  if (!(lapW >= 0 && lapL >= 0 && d1 >= 0 && d2 >= 0 && a1 > 0 && a1 < 90 && a2 > 0 && a2 < 90))
    return E("搭接 / 豁口不对", "搭接、豁口深不能为负；豁口角在 0 ~ 90° 之间。");
  if (d1 + d2 >= length) return E("豁口太深", "两端豁口加起来 " + rq.fmt(d1 + d2) + " 已经比桶长还长。");
  // The wider of the two end notches is tested against the narrowest positive face or lap. With
  // the defaults 0.9 at 10° gives 0.08 and 4.3 at 35° gives 1.36, so an opening of 2.71 must stay
  // under 5. Side one is positive, so `narrowest` is always finite.
  const double hw = std::max(notchHalfWidth(d1, a1), notchHalfWidth(d2, a2));
  double narrowest = INFINITY;
  for (double v : {s[0], s[1], s[2], s[3], lapW, lapL})
    if (v > 0) narrowest = std::min(narrowest, v);
  if (2 * hw >= narrowest)
    return E("豁口太宽", "另一端豁口在边上张开 " + rq.fmt(2 * hw) + "，比最窄的一面 " + rq.fmt(narrowest) +
                             " 还宽，相邻豁口会连上。");
  const bool endsCut = rq.sv("v5_ends", "不切（板边即桶端）") == ENDS_CUT;

  K::BoxSheetInput in;
  in.len = length, in.sides = {s[0], s[1], s[2], s[3]}, in.lapW = lapW, in.lapL = lapL;
  // The kernel gets a zero mouth-end depth unless `plasma`; the figure options still get the typed
  // d1 and a1.
  in.m1 = {plasma ? d1 : 0, a1}, in.m2 = {d2, a2}, in.ends = endsCut ? "cut" : "open";
  const K::BoxSheet sheet = K::boxSheet(in);
  const K::BoxSheetFlat flat = K::boxSheetFlatGeometry(sheet);
  // In the uncut-ends text, two of these lines are counted as the side edges and the rest as
  // notches.
  const double cutLines = static_cast<double>(sheet.cuts.size());

  ComponentOutput o;
  o.solid = 1;
  o.cutGeo = flat.cutGeo;
  o.nestingGeo = flat.nestingGeo;
  o.cutPieces = std::vector<CutPiece>{{"shell", "方桶展开", flat.cutGeo, std::nullopt}};
  o.fig = "box";
  o.figName = "方桶展开（1 张）";
  const sm::drawing::fig::BarrelOpt bo{sheet, {d1, a1}, {d2, a2}, flat};
  o.draw = [bo, f = sm::catalogue::pageFmt(rq)] { return sm::drawing::fig::box(bo, f); };
  // Sheet and laps are captured by value; each call builds the barrel mesh for the given roll and
  // views it.
  o.roll = [sheet, lapW, lapL](double tau, double yaw, double el) {
    return sm::drawing::solid(sm::drawing::barrelMesh(sheet, lapW, lapL, tau), {yaw, el});
  };

  o.key.push_back(len("展开长", "两侧搭接 + 各个非零面", rq, sheet.X, true));
  o.key.push_back(len("桶长", "", rq, length, true));
  o.key.push_back(withUnit("成形", "",
                           s[3] > 0   ? "四面方桶"
                           : s[2] > 0 ? "U 型三面盒"
                                      : "两面角盒",
                           false, NU));
  o.key.push_back(withUnit("要切的线", endsCut ? "整圈轮廓 + 豁口" : "两条侧边 + 各个豁口（两端不切）",
                           plain(cutLines) + " 条", true, NU));
  o.key.push_back(withUnit("口端豁口", plasma ? "每个交点 · V 形" : "手工图不剪，画折线",
                           notchText(d1, a1, rq), false, NU));
  o.key.push_back(withUnit("另一端豁口",
                           "每个交点 · V 形（在边上张开 " + rq.fmt(2 * notchHalfWidth(d2, a2)) + "）",
                           notchText(d2, a2, rq), false, NU));

  // One row per junction, naming the faces on either side; the loop stops at whichever of J or
  // faces runs out first.
  for (size_t i = 0; i < sheet.J.size() && i + 1 < sheet.faces.size(); ++i)
    o.list.push_back({"交点 " + plain(static_cast<double>(i + 1)),
                      sheet.faces[i].first + " | " + sheet.faces[i + 1].first, rq.fmt(sheet.J[i]),
                      std::nullopt});

  // Only faces with a positive size are listed in the fold order.
  o.tip = "一张料从左到右按一方口长 " + rq.fmt(s[0]) + "、二方口宽 " + rq.fmt(s[1]);
  if (s[2] > 0) o.tip += "、三方口长 " + rq.fmt(s[2]);
  if (s[3] > 0) o.tip += "、四方口宽 " + rq.fmt(s[3]);
  o.tip += " 折制；0 长面不生成折线、豁口和重复线。";
  o.tip += plasma ? "口端每个长宽交点（含搭接口与长、宽交点）剪 " + notchText(d1, a1, rq) + " V 形豁口；"
                  : std::string("手工图口端画折线；");
  o.tip += "另一端所有交点剪 " + notchText(d2, a2, rq) + " 豁口。料单是各交点离料边的距离。";
  if (endsCut)
    o.tip += std::string(BR) + bold("两端边：切") + "——整圈轮廓都切（板材比桶长宽时用）。";
  else
    o.tip += std::string(BR) + bold("两端边：不切") + "——板材宽 = 桶长 " + rq.fmt(length) +
             " 时，两端就是板边，豁口之间、豁口到两边的直线都不用切，只切两条侧边和 " + plain(cutLines - 2) +
             " 个豁口：省料、少走刀，也不容易切豁。立体图里仍按完整的桶显示。";
  return o;
}

}  // namespace

// Only fields, groups and run are set; the other members keep their defaults.
void addTubeSheetPage(PageRegistry& r) {
  PageBehaviour v5;
  v5.fields = v5Fields, v5.groups = v5Groups, v5.run = v5Run;
  r.add("v5", v5);
}

}  // namespace sm::catalogue
