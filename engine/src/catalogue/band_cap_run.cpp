// Run steps of the band and cap pages r5 and r7: many pieces per component,
// one of which is shown.
#include <algorithm>
#include <cmath>

#include "figure_format.hpp"
#include "reducer_pages.hpp"
#include "sheetmetal/catalogue/units.hpp"
#include "sheetmetal/drawing/solid.hpp"

namespace sm::catalogue::reducer {
namespace {

namespace K = sm::kernel;

// Caps the band list whether it was typed or made from k equal shares. With a blank r5_cs and k =
// 61, the tooMany limit of 200 passes, but the list is still refused here.
constexpr size_t MAX_BANDS_LISTED = 60;

// The typed band lengths, or nullopt when one of them is no positive number.
std::optional<std::vector<double>> typedBandLengths(const std::string& text) {
  // Separator tokens are skipped. Any other token that does not parse, or parses to zero, a
  // negative value or NaN, makes the whole result nullopt. A text made only of separators gives an
  // empty vector, not nullopt; the caller then refuses it because the sum (0) does not match L.
  std::vector<double> out;
  for (const auto& t : bandTokens(text)) {
    if (t.separator) continue;
    auto n = parseNumber(t.text);
    if (!n || !(*n > 0)) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

// Brings a 1-based pick into [1, count], then truncates it to int. With 8 rows, a pick of 0 gives
// 1, a pick of 12 gives 8, and 2.7 gives 2.
int clampPick(double pick, size_t count) {
  return static_cast<int>(std::clamp(pick, 1.0, static_cast<double>(count)));
}

std::string boxText(const Request& rq, const K::BBox& b) { return rq.fmt(b.w) + " × " + rq.fmt(b.h); }

}  // namespace

ComponentOutput runR5(const Request& rq) {
  // Counts come back as doubles from rq.cnt and stay doubles until they are passed to the kernel.
  const double Cb = rq.val("r5_Cb", 1648), Cs = rq.val("r5_Cs", 648), L = rq.val("r5_L", 1000),
               n = rq.cnt("r5_n", 8), k = rq.cnt("r5_k", 10);
  // The checks are written negated so that a NaN input fails them as well.
  if (!(Cb > Cs && Cs > 0 && L > 0) || n < 1 || k < 1)
    return E("尺寸对不上", "大头周长要大于小头周长；带数、片数至少 1。");
  if (auto e = tooMany(k, 200, "带数")) return *e;
  if (auto e = tooMany(n, 200, "分片数")) return *e;
  std::vector<double> cs;
  const std::string text = rq.raw("r5_cs", "");
  // Only text with something left after trimming is parsed. A blank entry splits L into k equal
  // bands. For example, L = 1000 and k = 10 give ten bands of 100.
  if (!trimJs(text).empty()) {
    auto typed = typedBandLengths(text);
    if (!typed) return E("各带斜长填错了", "每一带斜长都要是正数，用逗号隔开。");
    cs = *typed;
  } else {
    cs.assign(static_cast<size_t>(k), L / k);
  }
  if (cs.size() > MAX_BANDS_LISTED)
    return E("带的段数太多", "最多 60 段（现在填了 " + plain(static_cast<double>(cs.size())) +
                                 " 段）。段数太多手机上算不动，也贴不出来。");
  double sum = 0;
  for (double c : cs) sum += c;
  // The tolerance scales with L but never drops below 1e-6. For L = 1000, sums within 0.001 of L
  // are accepted.
  if (std::fabs(sum - L) > 1e-6 * std::max(1.0, L))
    return E("各带斜长合计不等于高斜长",
             "合计 " + rq.fmt(sum) + "，高斜长 " + rq.fmt(L) + "。不相等时最后一带对不上小头。");
  if (auto e = checkSlant(rq, "高斜长", L, Cb, Cs)) return *e;
  // The band model is built only after the lengths are known to add up to L and the slant has
  // passed checkSlant.
  const K::BandModel bands = K::calcBands({Cb, Cs, L, cs, static_cast<int>(n)});
  const int pick = clampPick(rq.cnt("r5_pick", 1), bands.rows.size());
  K::Allowances a;
  if (auto err = readAllowances(rq, "r5", a)) return *err;
  // Every row is checked before any piece is built. The small-end unrolled radius must exceed the
  // small-end allowance plus the lap, or the allowance would not fit.
  for (const auto& row : bands.rows)
    if (row.rin <= a.as + a.lap)
      return E("小头加口太大",
               "第 " + plain(row.m) + " 带小口展开半径只有 " + rq.fmt(row.rin) + "，小头加口 + 搭节放不下。");
  std::vector<K::SectorPiece> pieces;
  for (const auto& row : bands.rows) pieces.push_back(K::bandFlatPiece(row, a));
  // pick has been clamped to [1, rows.size()], so pick - 1 indexes both rows and pieces. Those two
  // vectors have the same length and order.
  const K::BandRow& b = bands.rows[pick - 1];
  const K::BBox& box = pieces[pick - 1].box;

  ComponentOutput out;
  out.key = {
      {"每带上下用料", "第 " + plain(pick) + " 带单片矩形料宽（含加口、搭节）", rq.fmt(box.h), true, {}},
      {"单片料宽", "含两边搭节", rq.fmt(box.w), true, {}},
      {"每片下弧", "大头周长分份后", rq.fmt(b.arcLo), true, {}},
      {"每片上弧", "小头分周后周长", rq.fmt(b.arcHi), true, {}},
      {"下口周长 / 直径", "", rq.fmt(b.Clo) + " / " + rq.fmt(b.Clo / K::PI), false, {}},
      {"上口周长 / 直径", "", rq.fmt(b.Chi) + " / " + rq.fmt(b.Chi / K::PI), false, {}},
      {"每带上下用料（净）", "不含加口", rq.fmt(b.W), false, {}}};
  // The last argument is the 0-based row of the shown band. The mouths table gets the same index.
  ResultTable cutting{
      "各带下料", {"带", "斜长", "每带上下用料（含加口）", "单片料宽", "每片下弧", "每片上弧"}, {}, pick - 1};
  ResultTable mouths{
      "各带口径",
      {"带", "大头周长", "大头直径", "小头周长", "小头直径", "分份后大头直径", "分份后小头直径"},
      {},
      pick - 1};
  std::vector<CutPiece> cutPieces;
  for (size_t i = 0; i < bands.rows.size(); ++i) {
    const K::BandRow& r = bands.rows[i];
    const K::BBox& pb = pieces[i].box;
    cutting.rows.push_back({Cell(r.m), Cell(rq.fmt(r.c)), Cell(rq.fmt(pb.h)), Cell(rq.fmt(pb.w)),
                            Cell(rq.fmt(r.arcLo)), Cell(rq.fmt(r.arcHi))});
    mouths.rows.push_back({Cell(r.m), Cell(rq.fmt(r.Clo)), Cell(rq.fmt(r.Clo / K::PI)), Cell(rq.fmt(r.Chi)),
                           Cell(rq.fmt(r.Chi / K::PI)), Cell(rq.fmt(r.arcLo / K::PI)),
                           Cell(rq.fmt(r.arcHi / K::PI))});
    // Bands are numbered from 1 in the piece ids and labels, matching the m column of the tables.
    const std::string no = plain(static_cast<double>(i + 1));
    // Each band is cut n times, once for every piece around the component.
    cutPieces.push_back({"band-" + no, "第 " + no + " 带单片", pieces[i].cutGeo, static_cast<int>(n)});
  }
  out.tables = {cutting, mouths};
  out.tip = "共 " + bold(plain(bands.total)) +
            " 片。每片下弧加大头加口、上弧减小头加口，两条接缝边各让出环缝搭节；每带上下用料已含这些余量，按"
            "卷材宽度安排带数。";
  out.solid = 1;
  out.cutGeo = pieces[pick - 1].cutGeo;
  out.cutPieces = cutPieces;
  out.fig = "bands";
  out.figName = "第 " + plain(b.m) + " 带单片料（含加口、搭节）";
  auto rows = allowanceRows(rq, a);
  rows.push_back({"每带上下用料", rq.fmt(box.h)});
  rows.push_back({"单片料宽", rq.fmt(box.w)});
  // The row, the piece and the allowance rows are captured by value. The callback therefore keeps
  // its own copies after runR5 returns and its local vectors are gone.
  out.draw = [b, piece = pieces[pick - 1], rows, f = sm::catalogue::pageFmt(rq)] {
    return sm::drawing::fig::bands(b, piece, rows, f);
  };
  // The total angle passed in is the piece's angle A times the number of pieces per band. tau, yaw
  // and el come from the caller unchanged.
  out.roll = [piece = pieces[pick - 1], per = static_cast<int>(n)](double tau, double yaw, double el) {
    return sm::drawing::sectorSolid(piece, piece.A * per, tau, piece.A, {}, {yaw, el});
  };
  return out;
}

ComponentOutput runR7(const Request& rq) {
  const double rise = rq.val("r7_h", 72.5), C = rq.val("r7_C", 1850.4), cap = rq.val("r7_cap", 40),
               gores = rq.cnt("r7_g", 22), segs = rq.cnt("r7_s", 5);
  // a is the tank radius taken from the circumference. The default 1850.4 gives about 294.5, so
  // the default rise of 72.5 stays below it.
  const double a = C / (2 * K::PI);
  if (!(C > 0 && rise > 0) || gores < 3 || segs < 1)
    return E("尺寸对不上", "罐周长和弓高要是正数；瓣数至少 3，节数至少 1。");
  if (auto e = tooMany(gores, 2000, "周份数")) return *e;
  if (auto e = tooMany(segs, 200, "弧长份数")) return *e;
  // A rise equal to or above the radius is refused before calcCap runs.
  if (rise >= a)
    return E("弓高超范围", "弓高 " + rq.fmt(rise) + " 已达到罐半径 " + rq.fmt(a) + "，这就不是球缺了。");
  if (cap < 0) return E("极帽直径不能为负", "填 0 表示不留极帽。");
  const K::CapModel model = K::calcCap({C, rise, cap, static_cast<int>(gores), static_cast<int>(segs)});
  // ds is the arc length per segment left after the cap radius is taken off. A value of zero, a
  // negative value or NaN means nothing is left to divide.
  if (!(model.ds > 0)) return E("极帽太大", "极帽半径已经吃掉整条子午弧，没有瓣片可分了。");
  const int pick = clampPick(rq.cnt("r7_pick", 1), model.rings.size());
  K::Allowances allow;
  if (auto err = readAllowances(rq, "r7", allow)) return *err;
  std::vector<K::SectorPiece> pieces;
  for (const auto& ring : model.rings) {
    // capFlatPiece may give nothing for a ring whose small end is too short for the allowances.
    // The first such ring stops the run and its number is reported.
    auto piece = K::capFlatPiece(ring, allow);
    if (!piece)
      return E("小头加口太大", "第 " + plain(ring.m) +
                                   " 节小端展开半径不足，小头加口 + 搭节放不下（到极点就不留小头加口）。");
    pieces.push_back(*piece);
  }
  const K::CapRing& r = model.rings[pick - 1];
  // A ring whose small-end radius is within 1e-9 of zero reaches the pole. Its piece has no
  // small-end edge, so the extra key row below and the shown allowances treat the small-end
  // allowance as 0.
  const bool atPole = r.rin <= 1e-9;
  const std::string p = plain(pick);

  ComponentOutput out;
  out.key = {{"罐顶球缺大R", "", rq.fmt(model.Rs), true, {}},
             {"二分之一弧长", "极点到罐口", rq.fmt(model.arc), false, {}},
             {"每节弧长", "（二分之一弧长 − 极帽半径）÷ 节数", rq.fmt(model.ds), true, {}},
             {"每段度数", "", fmt(model.dphiDeg, 3), false, DEG},
             {"罐顶球缺大周长", "", rq.fmt(model.bigC), false, {}},
             {"第 " + p + " 节大端平玄值", "", rq.fmt(r.chordB), true, {}},
             {"第 " + p + " 节小端平玄值", "", rq.fmt(r.chordS), true, {}}};
  if (atPole) out.key.push_back({"第 " + p + " 节实际小头加口", "收到极点，无小端边", rq.fmt(0), true, {}});
  out.key.push_back(
      {"第 " + p + " 节单页料", "宽 × 高（含加口、搭节）", boxText(rq, pieces[pick - 1].box), true, {}});
  // This table is given two row indices, pick - 1 and pick, where the other tables get a single
  // index.
  ResultTable nodes{
      "各节点", {"节点", "极角", "诸段半径", "逐段周长", "单页弧长"}, {}, std::vector<int>{pick - 1, pick}};
  for (const auto& nd : model.nodes)
    nodes.rows.push_back({Cell(nd.m), Cell(fmt(nd.deg, 3) + "°"), Cell(rq.fmt(nd.rad)), Cell(rq.fmt(nd.circ)),
                          Cell(rq.fmt(nd.arcOne))});
  ResultTable rings{"各节展开",
                    {"节", "每节R（小端）", "每节R（大端）", "大端页宽", "小端页宽", "大端平玄", "小端平玄",
                     "单页料（含加口）"},
                    {},
                    pick - 1};
  std::vector<CutPiece> cutPieces;
  for (size_t i = 0; i < model.rings.size(); ++i) {
    const K::CapRing& g = model.rings[i];
    rings.rows.push_back({Cell(g.m), Cell(rq.fmt(g.rin)), Cell(rq.fmt(g.rout)), Cell(rq.fmt(g.bw)),
                          Cell(rq.fmt(g.sw)), Cell(rq.fmt(g.chordB)), Cell(rq.fmt(g.chordS)),
                          Cell(boxText(rq, pieces[i].box))});
    const std::string no = plain(static_cast<double>(i + 1));
    cutPieces.push_back({"ring-" + no, "第 " + no + " 节单瓣", pieces[i].cutGeo, static_cast<int>(gores)});
  }
  out.tables = {nodes, rings};
  out.tip = "共 " + plain(segs) + " 节 × " + plain(gores) +
            " 瓣。先扣掉极帽半径再把子午弧等分；每节按圆锥台展开，用每节 R 画弧、平玄值定两端。" +
            "每页大端加大头加口、小端减小头加口，两条接缝边各让出环缝搭节 " + rq.fmt(allow.lap) + "。" +
            (atPole ? "本节收到极点，没有小端边，小头加口按 0 计算。" : "");
  out.solid = 1;
  out.cutGeo = pieces[pick - 1].cutGeo;
  out.cutPieces = cutPieces;
  out.fig = "cap";
  out.figName = "第 " + plain(r.m) + " 节单页料（含加口、搭节）";
  // Only the copy used for the drawing's allowance rows has its small-end allowance zeroed. The
  // pieces themselves were already built from allow.
  K::Allowances shown = allow;
  if (atPole) shown.as = 0;
  auto rows = allowanceRows(rq, shown);
  rows.push_back({"单页料宽", rq.fmt(pieces[pick - 1].box.w)});
  rows.push_back({"单页料高", rq.fmt(pieces[pick - 1].box.h)});
  out.draw = [r, piece = pieces[pick - 1], rows, f = sm::catalogue::pageFmt(rq)] {
    return sm::drawing::fig::cap(r, piece, rows, f);
  };
  // page is the angle of one page: its big-end width over its outer radius. Multiplied by the
  // number of gores, it gives the total angle passed to sectorSolid.
  out.roll = [piece = pieces[pick - 1], page = r.bw / r.rout, g = static_cast<int>(gores)](double tau, double yaw,
                                                                                      double el) {
    return sm::drawing::sectorSolid(piece, page * g, tau, page, {}, {yaw, el});
  };
  return out;
}

}  // namespace sm::catalogue::reducer
