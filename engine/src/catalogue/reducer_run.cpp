// Run steps of the reducer pages r1, r2, r3 and what all reducer pages share.
#include <algorithm>
#include <cmath>

#include "figure_format.hpp"
#include "page_helpers.hpp"
#include "reducer_pages.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/drawing/solid.hpp"

namespace sm::catalogue::reducer {
namespace {

namespace K = sm::kernel;

// Number of equal divisions on each end in the triangulation method. runR2 accepts only
// circumferential splits that divide it.
constexpr int TRI_PARTS = 24;

// Turns a count into its label, for example 4 gives "4 片".
std::string partsText(double parts) { return plain(parts) + " 片"; }

namespace fig = sm::drawing::fig;

}  // namespace

// Figure rows for the three allowances, in the user's length unit.
fig::FigRows allowanceRows(const Request& rq, const K::Allowances& a) {
  return {{"大头加口", rq.fmt(a.ab)}, {"小头加口", rq.fmt(a.as)}, {"环缝搭节（两边各）", rq.fmt(a.lap)}};
}

// Reads k_ab, k_as and k_lap into a, using the same fallbacks as the field list. It returns an
// error output if any is negative and nullopt otherwise. a is filled in both cases.
std::optional<ComponentOutput> readAllowances(const Request& rq, const std::string& k, K::Allowances& a) {
  a.ab = rq.val(k + "_ab", 5);
  a.as = rq.val(k + "_as", 5);
  a.lap = rq.val(k + "_lap", 2.5);
  if (a.ab < 0 || a.as < 0 || a.lap < 0) return E("加口不对", "大头加口、小头加口、环缝搭节都不能为负。");
  return std::nullopt;
}

std::optional<ComponentOutput> checkSlant(const Request& rq, const std::string& slantName, double L,
                                          double Cb, double Cs) {
  // dR is the difference between the end radii. For Cb 300 and Cs 240 it is 60 / 2π ≈ 9.55. A
  // slant of 30 passes; a slant equal to dR fails, because only a strictly longer one is accepted.
  const double dR = (Cb - Cs) / (2 * K::PI);
  if (L > dR) return std::nullopt;
  return E("斜长太短", slantName + " " + rq.fmt(L) + " 不大于大小头半径差 " + rq.fmt(dR) +
                           "，这样的大小头做不出来（展开扇形会超过一整圈、自己重叠），请核对周长与斜长。");
}

// Each seam lap, a strip of width lap beside its seam edge, takes asin(lap / r)
// of the turn at the inner radius; past a full turn the two laps cross.
bool lapsOverlap(const K::ConeModel& cone, const K::Allowances& a) {
  // The seam laps sit on the small-end arc after the small-end allowance is trimmed from the small
  // radius.
  const double inner = cone.rs - a.as;
  // min keeps the asin argument within its domain, so a lap as wide as the inner radius counts as
  // a quarter turn instead of giving NaN. Example: angle 350°, inner 50, lap 2.5 gives
  // 2·asin(0.05) ≈ 5.7°, about 355.7° in all, so no overlap. Lap 5 gives ≈ 11.5°, past 360°, so
  // the laps overlap.
  return cone.ang + 2 * std::asin(std::min(1.0, a.lap / inner)) >= 2 * K::PI;
}

// One part gives a single piece with id "shell". n parts give "shell-1" to "shell-n", each
// labelled as piece k of n. Either way cutGeo stays the whole outline.
void setSplitDevelopment(ComponentOutput& out, const SplitDevelopment& d) {
  std::vector<CutPiece> pieces;
  const std::string count = plain(static_cast<double>(d.parts.size()));
  if (d.parts.size() == 1)
    pieces.push_back({"shell", d.oneLabel, d.parts[0], std::nullopt});
  else
    for (size_t i = 0; i < d.parts.size(); ++i) {
      const std::string n = plain(static_cast<double>(i + 1));
      pieces.push_back(
          {"shell-" + n, d.manyLabel + " 第" + n + "/" + count + "片", d.parts[i], std::nullopt});
    }
  out.solid = 1;
  out.cutGeo = d.whole;
  out.cutPieces = pieces;
  out.fig = d.fig;
  // The count suffix appears only for more than one part. For example, 3 parts with title T gives
  // "T（含加口、搭节 · 圆周 3 片）".
  out.figName = d.figTitle + "（含加口、搭节" + (d.parts.size() > 1 ? " · 圆周 " + count + " 片" : "") + "）";
}

ComponentOutput runR1(const Request& rq) {
  const double Cb = rq.val("r1_Cb", 100), Cs = rq.val("r1_Cs", 60), h = rq.val("r1_h", 25),
               nv = rq.val("r1_n", 16), parts = rq.cnt("r1_parts", 1);
  // Checks run in this order: sizes, then parts from 1 to 24, then offset, then divisions. The
  // first failure is the one reported.
  if (!(Cb > Cs && Cs > 0 && h > 0)) return E("尺寸对不上", "大周长要大于小周长，三个数都得是正数。");
  if (parts < 1) return E("圆周分片不对", "圆周分片份数要填大于 0 的整数。");
  if (auto e = tooMany(parts, 24, "圆周分片")) return *e;
  // With the defaults Cb 100 and Cs 60, dR = 40 / 2π ≈ 6.37.
  const double dR = (Cb - Cs) / (2 * K::PI);
  const std::string mode = modeOf(*findPage("r1"), rq.vals);
  // "con" uses dR itself, which the first key row calls concentric. "two" and "obl" read their own
  // field. Every other mode uses 0.
  const double e = mode == "con"   ? dR
                   : mode == "two" ? rq.val("r1_etwo", 3)
                   : mode == "obl" ? rq.val("r1_eobl", -5)
                                   : 0;
  // The 1e-9 tolerance lets the "con" case, where e equals dR exactly, pass the limit despite
  // rounding.
  if (std::fabs(e) > dR + 1e-9)
    return E("外偏距超出范围", "外偏距最多到 " + rq.fmt(dR) +
                                   "（大小口半径差，再大就超过下管垂直点、不成大小头了）；实测超出部分请按原"
                                   "表口径换算后再填。现在填的是 " +
                                   rq.fmt(e) + "。");
  // The division count is checked only after the offset, so a bad offset is reported first.
  if (!pagekit::oneOf(nv, {12, 16})) return E("尺寸对不上", "展开等分数只能选 12、16。");
  // half = n / 2, so the table shows stations 0 to half: 9 rows for n = 16, or fewer if model.st
  // is shorter.
  const int n = static_cast<int>(nv), half = n / 2;
  const K::ReducerModel model = K::calcReducer({Cb, Cs, h, e, n});
  K::Allowances a;
  if (auto err = readAllowances(rq, "r1", a)) return *err;
  // The shortest small-end radial line limits the small-end trim. The allowance plus the lap must
  // stay below it, or the cut would eat up that whole line.
  double minLs = INFINITY;
  for (const auto& s : model.st) minLs = std::min(minLs, s.Ls);
  if (a.as + a.lap >= minLs)
    return E("小头加口太大", "小头最短的放射线只有 " + rq.fmt(minLs) +
                                 "，小头加口 + 搭节 = " + rq.fmt(a.as + a.lap) + " 放不下。");
  // whole gives the outline and bounding box shown in the key. geos holds one cut outline for each
  // circumferential part.
  const K::SectorPiece whole = K::reducerPiece(model, a);
  std::vector<K::Records> geos;
  for (const auto& p : K::reducerPieces(model, a, static_cast<int>(parts))) geos.push_back(p.cutGeo);

  ComponentOutput out;
  out.key = {
      {"正大小头偏距", "填到外偏距即为正同心", rq.fmt(dR), false, {}},
      {"圆周分片", "接缝从最低处起按周长等分；1 = 一个接口在最底", partsText(parts), false, NU},
      {"中间截取长", "大头弦步（相邻放射线沿大头弧）", rq.fmt(model.stepB), true, {}},
      {"小头弦步", "", rq.fmt(model.stepS), true, {}},
      {"用料外包", "含大小头加口、环缝搭节", rq.fmt(whole.box.w) + " × " + rq.fmt(whole.box.h), true, {}},
      {"大锤高", "锥顶到大头平面", rq.fmt(model.Hb), false, {}},
      {"小锤高", "锥顶到小头平面", rq.fmt(model.Hs), false, {}}};
  ResultTable all{
      "", {"号", "角度", "大头长", "小头长", "实用长", "加口后大头长", "加口后小头长"}, {}, std::nullopt};
  for (int i = 0; i <= half && i < static_cast<int>(model.st.size()); ++i) {
    const auto& s = model.st[i];
    const std::string no = plain(i + 1);
    // The lengths after allowances follow the tip: big-end length plus ab, small-end length minus
    // as.
    out.list.push_back({"大头长 " + no + " / 小头长 " + no,
                        fmt(s.deg, 1) + "° · 实用长 " + rq.fmt(s.Lu) + " · 加口后 " + rq.fmt(s.Lb + a.ab) +
                            " / " + rq.fmt(s.Ls - a.as),
                        rq.fmt(s.Lb), rq.fmt(s.Ls)});
    all.rows.push_back({Cell(i + 1), Cell(fmt(s.deg, 1) + "°"), Cell(rq.fmt(s.Lb)), Cell(rq.fmt(s.Ls)),
                        Cell(rq.fmt(s.Lu)), Cell(rq.fmt(s.Lb + a.ab)), Cell(rq.fmt(s.Ls - a.as))});
  }
  out.table = all;
  out.tip =
      "用法：大周长、小周长、实际高填上后，正偏心大小头外偏距填 "
      "0（默认）；算正大小头把「正大小头偏距」填到外偏距；两面偏把量得的外偏距填进去；" +
      bold("实测外偏距超出下管垂直点时，只量超出部分，如超出 5 填 −5") + "，这时叫斜锥体。" + BR +
      bold("加口") + "沿放射线加：大头长 + 大头加口、小头长 − 小头加口；" + bold("环缝搭节") +
      "是接缝两条边各往外平行让出 " + rq.fmt(a.lap) + "。图上实线是下料线，点划线是净尺寸。" + BR +
      bold("圆周分片") +
      "：1 份 = 一个接口在最低处（现在做法）；2 份 = 最低 + 最高；4 "
      "份再加左右两个四分点。排版按每片单独下料，图上分片线只作示意，不进 DXF。";
  setSplitDevelopment(out, {whole.cutGeo, geos, "大小头展开", "大小头展开", "reducer", "大小头展开"});
  fig::FigRows rows = allowanceRows(rq, a);
  rows.push_back({"用料宽", rq.fmt(whole.box.w)});
  rows.push_back({"用料高", rq.fmt(whole.box.h)});
  const K::ReducerShape shape = K::reducerShape(model);
  const int count = static_cast<int>(parts);
  // Copies model, shape, whole, count, rows and the page format into the lambda, so drawing does
  // not use rq afterwards.
  out.draw = [=, f = sm::catalogue::pageFmt(rq)] { return fig::reducer(model, shape, whole, count, rows, f); };
  out.roll = [whole, model](double tau, double yaw, double el) {
    std::vector<double> stations;
    // The development angles of the radial lines become the stations passed to the rolled sector.
    for (const auto& d : model.dev) stations.push_back(d.phi);
    return sm::drawing::sectorSolid(whole, model.totalAngle, tau, model.totalAngle, stations, {yaw, el});
  };
  return out;
}

ComponentOutput runR2(const Request& rq) {
  const double h = rq.val("r2_h", 80), Cb = rq.val("r2_Cb", 100), Cs = rq.val("r2_Cs", 60),
               e = rq.val("r2_e", 0);
  if (!(Cb > Cs && Cs > 0 && h > 0)) return E("尺寸对不上", "大周长要大于小周长，垂高要是正数。");
  const double dR = (Cb - Cs) / (2 * K::PI);
  // Same offset limit as r1, but r2 has no mode: the offset is always read from r2_e.
  if (std::fabs(e) > dR + 1e-9)
    return E("外偏距超出范围",
             "外偏距最多到 " + rq.fmt(dR) + "（大小口半径差），现在填的是 " + rq.fmt(e) + "。");
  const double parts = rq.cnt("r2_parts", 1);
  // parts < 1 is tested first, so fmod never divides by zero. For example, 5 fails because 24 mod
  // 5 = 4, while 8 passes.
  if (parts < 1 || std::fmod(TRI_PARTS, parts) != 0)
    return E("圆周分片不对",
             "三角形法按 24 等分展开，圆周分片份数要能整除 24（1、2、3、4、6、8、12、24）。现在填的是 " +
                 plain(parts) + "。");
  K::Allowances a;
  // Allowances are read only after sizes, offset and split pass.
  if (auto err = readAllowances(rq, "r2", a)) return *err;
  const K::TriModel model = K::calcTri({h, Cb, Cs, e});
  const K::TriFlat whole = K::triFlatGeometry(model, a);
  std::vector<K::Records> geos;
  for (const auto& p : K::triFlatPieces(model, a, static_cast<int>(parts))) geos.push_back(p.cutGeo);

  ComponentOutput out;
  out.key = {{"偏心距", "大小口圆心距 = R − r + 外偏距（算出）", rq.fmt(model.X), false, {}},
             {"圆周分片", "接缝从最低处（13 号）起按 24 等分取；最高处在 1 号", partsText(parts), false, NU},
             {"大头 24 平分", "", rq.fmt(model.arcB), true, {}},
             {"小头 24 平分", "", rq.fmt(model.arcS), true, {}}};
  ResultTable lines{"实长线（大 k → 小 k）", {"号", "角度", "用 k 最长线", "加口后"}, {}, std::nullopt};
  for (int k = 0; k < static_cast<int>(model.lines.size()); ++k)
    lines.rows.push_back({Cell(k + 1), Cell(plain(15 * k) + "°"), Cell(rq.fmt(model.lines[k])),
                          Cell(rq.fmt(model.lines[k] + a.ab + a.as))});
  ResultTable diag{"对角线（大 k → 小 k+1）", {"号", "连线", "长"}, {}, std::nullopt};
  for (int k = 0; k < static_cast<int>(model.diag.size()); ++k)
    diag.rows.push_back(
        {Cell(k + 1), Cell("大" + plain(k + 1) + "至小" + plain(k + 2)), Cell(rq.fmt(model.diag[k]))});
  out.tables = {lines, diag};
  out.tip =
      "大小口各 24 等分，1 号在斜的一侧、13 "
      "号在垂直一侧。先画实长线，再用对角线交叉定点，逐个三角形铺开；三角形底边按大 / 小头 24 平分量取。" +
      std::string(BR) +
      "加口沿每条实长线加（加口后 = 实长线 + 大头加口 + 小头加口）；两条 13 号接缝线各往外让出环缝搭节 " +
      rq.fmt(a.lap) + "。" + BR + bold("圆周分片") +
      "：1 份 = 一个接口在最低处（13 号）；2 份 = 最低 + 最高（1 号）；4 份再加 7 号、19 "
      "号两个四分点。每片两边的接缝都按环缝搭节加口。" +
      BR + bold("注意：") + "本表外偏距口径与「万能大小头」相反（这里正值使小头往外偏），待师傅确认。";
  setSplitDevelopment(out, {whole.cutGeo, geos, "三角形法大小头展开", "三角形法展开", "tri", "三角形法展开"});
  const int count = static_cast<int>(parts);
  out.draw = [=, f = sm::catalogue::pageFmt(rq)] { return fig::tri(model, a, whole, count, f); };
  // Captures model, a and whole by value for the rolled mesh.
  out.roll = [model, a, whole](double tau, double yaw, double el) {
    return sm::drawing::solid(sm::drawing::triMesh(model, a, whole, tau), {yaw, el});
  };
  return out;
}

ComponentOutput runR3(const Request& rq) {
  const double Cb = rq.val("r3_Cb", 300), Cs = rq.val("r3_Cs", 240), L = rq.val("r3_L", 30),
               parts = rq.cnt("r3_p", 11), cut = rq.val("r3_c", 10);
  // parts is the fold count (r3_p, up to 500). sheets is the separate circumferential split (up to
  // 24).
  if (!(Cb > Cs && Cs > 0 && L > 0 && parts > 0))
    return E("尺寸对不上", "大头周长要大于小头周长；斜长和份数得是正数。");
  if (auto e = tooMany(parts, 500, "份数")) return *e;
  const double sheets = rq.cnt("r3_sheets", 1);
  if (sheets < 1) return E("圆周分片不对", "圆周分片份数要填大于 0 的整数。");
  if (auto e = tooMany(sheets, 24, "圆周分片")) return *e;
  // The first segment must fit strictly inside the slant. With L 30, cuts from just above 0 to
  // just below 30 pass.
  if (!(cut > 0 && cut < L))
    return E("第一段斜长不对",
             "分节第一段斜长要大于 0、小于实际斜长 " + rq.fmt(L) + "（现在填的是 " + rq.fmt(cut) + "）。");
  // The slant is checked before calcCone, so the kernel never gets a slant too short to make a
  // cone.
  if (auto e = checkSlant(rq, "实际斜长", L, Cb, Cs)) return *e;
  const K::ConeModel cone = K::calcCone({Cb, Cs, L, static_cast<int>(parts), cut});
  K::Allowances a;
  if (auto err = readAllowances(rq, "r3", a)) return *err;
  // The small-end allowance plus the lap must stay below the small radius, or the trimmed
  // small-end arc would vanish.
  if (a.as + a.lap >= cone.rs)
    return E("小头加口太大",
             "小r 只有 " + rq.fmt(cone.rs) + "，小头加口 + 搭节 = " + rq.fmt(a.as + a.lap) + " 放不下。");
  // Checked only for a single sheet. With two or more sheets each piece spans only part of the
  // angle, so its two laps do not meet.
  if (sheets == 1 && lapsOverlap(cone, a))
    return E("搭节重叠", "展开扇形 " + rq.fmt(cone.angDeg) + "° 加上两边搭节已超过一整圈，单片剪不出来（两边搭节会互相压住）。请把圆周分片改成 2 片以上，或减小搭节。");
  const K::SectorPiece sector = K::coneFlatPiece(cone, a);
  std::vector<K::Records> geos;
  for (const auto& p : K::coneFlatPieces(cone, a, static_cast<int>(sheets))) geos.push_back(p.cutGeo);
  // Half the development angle. A chord at radius r is 2·r·sin(hf), which gives the chords after
  // allowances in the key below.
  const double hf = cone.ang / 2;

  ComponentOutput out;
  out.key = {
      {"大r", "锥顶到大头", rq.fmt(cone.rb), true, {}},
      {"小r", "锥顶到小头", rq.fmt(cone.rs), true, {}},
      {"圆周分片", "大头周长与小头周长同时等分", partsText(sheets), false, NU},
      {"大平炫值", "外弧两端直线距离", rq.fmt(cone.chordB), true, {}},
      {"小平炫值", "", rq.fmt(cone.chordS), true, {}},
      {"加口后大r / 小r",
       "大r + 大头加口 / 小r − 小头加口",
       rq.fmt(cone.rb + a.ab) + " / " + rq.fmt(cone.rs - a.as),
       true,
       {}},
      {"加口后大 / 小平炫值",
       "同一展开角",
       rq.fmt(2 * (cone.rb + a.ab) * std::sin(hf)) + " / " + rq.fmt(2 * (cone.rs - a.as) * std::sin(hf)),
       false,
       {}},
      {"立用料全高", "含加口、搭节", rq.fmt(sector.box.h), true, {}},
      {"用料宽", "含加口、搭节", rq.fmt(sector.box.w), true, {}},
      {"立用料全高（净）", "不含加口", rq.fmt(cone.height), false, {}},
      {"展开角度", "", fmt(cone.angDeg, 2), false, DEG}};
  out.list = {
      {"翻折分份 · 大头二分之一长", "共 " + plain(parts) + " 份", rq.fmt(cone.trapB), std::nullopt},
      {"翻折分份 · 小头二分之一长", "", rq.fmt(cone.trapS), std::nullopt},
      {"翻折分份 · 长", "= 实际斜长 + 大头加口 + 小头加口", rq.fmt(cone.trapH + a.ab + a.as), std::nullopt},
      {"翻折分份 · 两头环缝搭节", "接缝两边各加", rq.fmt(a.lap), std::nullopt},
      {"分节 · 计算大R", "", rq.fmt(cone.rb), std::nullopt},
      {"分节 · 第一段大头周长", "从小头截 " + rq.fmt(cut) + " 处", rq.fmt(cone.cutC), std::nullopt}};
  out.tip = "有卷板机用" + bold("平炫值 + 立用料全高") + "定点画扇形；只有折弯机用" + bold("翻折分份") +
            "折成多棱锥。分节：把「第一段大头周长」当新的小头周长可继续往下分。" + BR +
            "加口沿母线加：大r + 大头加口、小r − 小头加口；环缝搭节是两条接缝边各往外平行让出 " +
            rq.fmt(a.lap) + "。原表写的「接头口另加」现在已经算进图里。" + BR + bold("圆周分片") +
            "：把整个扇形按展开角平分 " + plain(sheets) +
            " 份，也就是大头周长和小头周长同时平分；每片两条接缝都带搭节。排版按每片单独下料。";
  setSplitDevelopment(out, {sector.cutGeo, geos, "正大小头扇形展开", "正大小头扇形展开", "cone", "扇形展开"});
  fig::FigRows rows = allowanceRows(rq, a);
  rows.push_back({"立用料全高", rq.fmt(sector.box.h)});
  rows.push_back({"用料宽", rq.fmt(sector.box.w)});
  const int count = static_cast<int>(sheets);
  out.draw = [=, f = sm::catalogue::pageFmt(rq)] { return fig::cone(cone, sector, count, rows, f); };
  // Captures only the sector and its angle. The rolled view passes no stations.
  out.roll = [sector, ang = cone.ang](double tau, double yaw, double el) {
    return sm::drawing::sectorSolid(sector, ang, tau, ang, {}, {yaw, el});
  };
  return out;
}

}  // namespace sm::catalogue::reducer
