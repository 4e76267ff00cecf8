// Run steps of the square-to-round pages.
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "figure_format.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/drawing/square_round_plan.hpp"
#include "sheetmetal/kernel/sq2r.hpp"
#include "sq2r_pages.hpp"

namespace sm::catalogue::sq2r {
namespace {

namespace K = sm::kernel;

// The kernel needs the quarter points 0, 90, 180, 270 among the divisions.
constexpr const char* BAD_DIVISION = "份数只能是 4 的倍数";

// Allowances, piece count and marker notches, read and checked alike on both pages.
struct Finishing {
  // Fallbacks matching the field defaults. readFinishing overwrites every member.
  int parts = 2;
  double aRd = 5, lap = 2.5, aSq = 5, md = 0.5, ma = 10;
};

// Reads all six values before checking them, so f is partly filled even when an error comes back.
// parts becomes an int only once it is known to be 1, 2, 4 or 8.
std::optional<ComponentOutput> readFinishing(const Request& rq, const std::string& k, Finishing& f) {
  const double parts = rq.val(k + "_parts", 2);
  f.aRd = rq.val(k + "_ard", 5);
  f.lap = rq.val(k + "_lap", 2.5);
  f.aSq = rq.val(k + "_asq", 5);
  f.md = rq.val(k + "_md", 0.5);
  f.ma = rq.val(k + "_ma", 10);
  if (parts != 1 && parts != 2 && parts != 4 && parts != 8)
    return E("分份不对", "分份只能是 1、2、4、8 份。");
  f.parts = static_cast<int>(parts);
  // The notch angle must be strictly inside (0, 90). 0 and 90 themselves are rejected.
  if (f.aRd < 0 || f.lap < 0 || f.aSq < 0 || f.md < 0 || !(f.ma > 0 && f.ma < 90))
    return E("加口 / 豁口不对", "加口、搭接、豁口深不能为负；豁口角要在 0 ~ 90° 之间。");
  return std::nullopt;
}

// x0 and x1 bound the square edge along the length: −L/2 to L/2 for s1, and −a to b for the offset
// s2. Marks are added only in auto mode, so in manual mode no notches are cut.
K::SqDevelopment develop(const Request& rq, const Finishing& f, double x0, double x1, double W, double H,
                         double r, int n) {
  K::SqPiecesInput in{x0, x1, W, H, r, n, f.parts, f.aSq, f.aRd, f.lap, std::nullopt};
  if (rq.isAuto()) in.mark = K::SqMark{f.md, f.ma};
  return K::sqPieces(in);
}

struct NotchSummary {
  std::string joined;  // distinct angles of the notches that do not overlap
  bool overlap = false;
};

// Skips overlapping corners and flags them. Other corners are kept once per angle text at one
// decimal, so 92.3, 92.3, 87.7 gives "92.3° / 87.7°", and 89.96 and 90.04 both become "90.0°".
NotchSummary notchSummary(const K::SqDevelopment& dev) {
  NotchSummary s;
  std::vector<std::string> seen;
  for (const auto& c : dev.cornerNotch) {
    if (c.overlap) {
      s.overlap = true;
      continue;
    }
    const std::string t = fmt(c.deg, 1) + "°";
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    s.joined += (seen.empty() ? "" : " / ") + t;
    seen.push_back(t);
  }
  return s;
}

std::string sharedTip(const Request& rq, const Finishing& f, const NotchSummary& notches) {
  std::string tip = std::string(BR) + bold("分份") +
                    "：1 片接缝在一条宽边中线，2 片在两条宽边中线，4 片在四条边中线；" +
                    "8 片（例 2）＝四条边板（各带一整条方口边）加四个角扇（各占四分之一圆口），接缝取「方角 "
                    "→ 两侧圆口切点」线。" +
                    bold("园加口") + "加在圆口、" + bold("方口加口") + "加在方口长和宽、" + bold("环缝搭接") +
                    "加在每条接缝两边。" + "方口长宽交接处剪豁口，制成后长宽正好成 90°";
  // The notch list appears only when at least one corner has no overlap.
  if (!notches.joined.empty()) tip += "（本例豁口 " + notches.joined + "）";
  tip += "；";
  tip += rq.isAuto() ? "圆口每条分份线端头切 " + rq.fmt(f.md) + " 深 " + fmt(f.ma, 0) +
                           "° 豁口，等离子切完照豁口压线。"
                     : std::string("分线图画出分份线与方口、圆口净线，手工照线下料。");
  if (notches.overlap)
    tip += std::string(BR) + bold("注意：") +
           "本例圆比方口大，方角展开后料角超过 "
           "180°，两条方口加口在平面上本就重叠，已沿角平分线各让一半（这个角剪不出 90° "
           "豁口，成形后角上会留一小条缝）。";
  tip += std::string(BR) + "圆比方口（宽或长）大时照样按同一套三角形法计算，不再报错。";
  return tip;
}

// Everything the two pages show alike about the pieces: the last three key
// rows, the piece table, the tip ending, the geometry and the cut pieces.
void addPieces(ComponentOutput& out, const Request& rq, const Finishing& f, const K::SqDevelopment& dev,
               const std::string& authorTip, const sm::drawing::SquareRoundPlan& plan, double x0, double x1,
               double W, double r) {
  // maxW and maxH are taken separately over all pieces, so the key's size can pair the width of
  // one piece with the height of another.
  const K::SqFlatGeometry flat = K::sqPieceFlatGeometry(dev);
  const NotchSummary notches = notchSummary(dev);
  double maxW = 0, maxH = 0;
  ResultTable table{"各片用料", {"片", "宽", "高", "圆口标记豁口"}, {}, std::nullopt};
  for (size_t i = 0; i < dev.pieces.size(); ++i) {
    const K::BBox& b = dev.pieces[i].box;
    maxW = std::max(maxW, b.w);
    maxH = std::max(maxH, b.h);
    // The mark count column is filled only in auto mode; in manual mode it shows a dash.
    table.rows.push_back({Cell(static_cast<int>(i) + 1), Cell(rq.fmt(b.w)), Cell(rq.fmt(b.h)),
                          Cell(rq.isAuto() ? plain(dev.pieces[i].marks) + " 个" : "—")});
  }
  // These rows are appended after the key rows the caller set, so runS1 and runS2 must assign
  // out.key before calling.
  out.key.push_back({"分份", "共几片", plain(f.parts) + " 片", true, NU});
  out.key.push_back(
      {"每片用料", "最大那片：宽 × 高（含加口、搭接）", rq.fmt(maxW) + " × " + rq.fmt(maxH), true, {}});
  out.key.push_back({"方口角豁口",
                     notches.joined.empty() ? "方角料角 ≥ 180°，不剪、平分让开" : "长宽成 90° 要剪开的角度",
                     notches.joined.empty() ? "—" : notches.joined, false, NU});
  out.tables.push_back(table);
  out.tip = authorTip + sharedTip(rq, f, notches);
  out.solid = 1;
  out.cutGeo = flat.cutGeo;
  std::vector<CutPiece> pieces;
  // One cut piece per flat outline record, with ids piece-1, piece-2 and so on, each holding a
  // single record.
  for (size_t i = 0; i < flat.cutGeo.size(); ++i) {
    const std::string n = plain(static_cast<double>(i + 1));
    pieces.push_back({"piece-" + n, "第 " + n + " 片", {flat.cutGeo[i]}, std::nullopt});
  }
  out.cutPieces = pieces;
  out.fig = "sqPieces";
  out.figName = plain(f.parts) + " 片展开 · " + (rq.isAuto() ? "豁口图（等离子）" : "分线图（手工）");
  out.fig2 = "sq2r";
  namespace fig = sm::drawing::fig;
  const fig::SqPiecesOpt o{rq.isAuto(), plan.name, f.aSq, f.aRd, f.lap, f.md, f.ma};
  // The figure and the rolled view share one copy of the pieces.
  const auto shared = std::make_shared<const std::pair<K::SqDevelopment, K::SqFlatGeometry>>(dev, flat);
  out.draw = [shared, o, fmt = sm::catalogue::pageFmt(rq)] {
    return fig::sqPieces(shared->first, o, shared->second, fmt);
  };
  out.roll = [shared](double tau, double yaw, double el) {
    return sm::drawing::solid(sm::drawing::sqPiecesMesh(shared->first, shared->second, tau), {yaw, el});
  };
  const fig::PlanFig planFig{x0, x1, W, r, 0, plan.lines};
  out.draw2 = [planFig, fmt = sm::catalogue::pageFmt(rq)] { return fig::sq2r(planFig, fmt); };
}

const char* const RANK_NAMES[] = {"最长斜线", "二长", "三长", "四长", "五长"};

// The first five ranks have names; later ones use their number, so i = 5 gives "6长".
std::string rankName(size_t i) { return i < 5 ? RANK_NAMES[i] : plain(static_cast<double>(i + 1)) + "长"; }

ListRow lineRow(const Request& rq, const std::string& name, const K::Sq2rLine& l) {
  return {name, fmt(l.phi, 0) + "°", rq.fmt(l.len), std::nullopt};
}

}  // namespace

ComponentOutput runS1(const Request& rq) {
  const double L = rq.val("s1_L", 500), W = rq.val("s1_W", 500), H = rq.val("s1_H", 100),
               C = rq.val("s1_C", 1570.8), n = rq.val("s1_n", 20);
  if (!(L > 0 && W > 0 && H > 0 && C > 0)) return E("尺寸对不上", "长、宽、高、周长都要是正数。");
  Finishing f;
  if (auto e = readFinishing(rq, "s1", f)) return *e;
  // n must be a whole multiple of 4 from 4 to 360, so 20 and 36 pass and 22 fails. This failure
  // throws CatalogueError instead of returning an error output.
  if (!(n >= 4 && n <= 360 && static_cast<int>(n) == n && static_cast<int>(n) % 4 == 0))
    throw CatalogueError(BAD_DIVISION);
  const int parts20 = static_cast<int>(n);
  const K::Sq2rModel m = K::calcSq2r({L, W, H, C, parts20});

  ComponentOutput out;
  for (size_t i = 0; i < m.long_.size(); ++i)
    out.list.push_back(lineRow(rq, "长方向" + rankName(i), m.long_[i]));
  std::vector<ListRow> wide;
  for (size_t i = 0; i < m.wide.size(); ++i)
    wide.push_back(
        lineRow(rq, "宽方向" + std::string(i == 0 && parts20 == 20 ? "一长" : rankName(i)), m.wide[i]));
  // Wide rows are appended after the long rows, in reverse order.
  out.list.insert(out.list.end(), wide.rbegin(), wide.rend());
  std::vector<std::string> longNames, wideNames;
  // Reads the long labels back from the first m.long_.size() list rows. This relies on the long
  // rows having been pushed first.
  for (size_t i = 0; i < m.long_.size(); ++i) longNames.push_back(out.list[i].label);
  for (const auto& w : wide) wideNames.push_back(w.label);
  const sm::drawing::SquareRoundPlan plan = sm::drawing::squareRoundPlan(m, L, W, parts20, longNames, wideNames);

  out.key = {{"长三角中垂线", "", rq.fmt(m.hLong), true, {}},
             {"宽三角中垂线", "", rq.fmt(m.hWide), true, {}},
             {"二分之一长", "", rq.fmt(L / 2), false, {}},
             {"二分之一宽", "", rq.fmt(W / 2), false, {}},
             {"平分数", "周长 ÷ " + plain(n), rq.fmt(m.pitch), true, {}}};
  // s1 is symmetric: the square spans −L/2 to L/2 around the circle centre.
  const K::SqDevelopment dev = develop(rq, f, -L / 2, L / 2, W, H, m.r, parts20);
  addPieces(out, rq, f, dev,
            "作者提示：默认正方时，长 k 对宽 "
            "k、长中垂线对宽中垂线、二分之一长对二分之一宽都应相等，否则出错。角度从正对长边的方向量起。",
            plan, -L / 2, L / 2, W, m.r);
  out.fig2Name = "俯视图（一角编号）";
  return out;
}

ComponentOutput runS2(const Request& rq) {
  const double C = rq.val("s2_C", 628.32), L = rq.val("s2_L", 200), W = rq.val("s2_W", 200),
               H = rq.val("s2_H", 120), e = rq.val("s2_e", 0);
  if (!(L > 0 && W > 0 && H > 0 && C > 0)) return E("尺寸对不上", "周长、长、宽、垂高要是正数。");
  Finishing f;
  if (auto err = readFinishing(rq, "s2", f)) return *err;
  const K::Sq2rOffModel m = K::calcSq2rOff({L, W, H, C, e});
  // m.a is the distance from the circle centre to the near short edge. Below −r the circle lies
  // wholly beyond that edge, and the page stops here.
  if (!(m.a > -m.r))
    return E(
        "外偏距太负",
        "圆心已经跑到近端短边外面超过一个半径了，核对外偏距（伸出近端短边时只填伸出的那一段、带负号）。");

  ComponentOutput out;
  auto row = [&](const std::string& name, int angle, double len) {
    out.list.push_back({name, plain(angle) + "°", rq.fmt(len), std::nullopt});
  };
  // The four loops make 20 rows in 10° steps: far long 0 to 40, far wide 50 to 90, near wide 90 to
  // 50, near long 40 to 0. The reversed arrays are indexed 4 − i, so their labels count down.
  for (int i = 0; i < 5; ++i) row("长端长" + plain(i + 1), 10 * i, m.farLong[i]);
  for (int i = 0; i < 5; ++i) row("长端宽" + plain(5 - i), 50 + 10 * i, m.farWide[4 - i]);
  for (int i = 0; i < 5; ++i) row("短端宽" + plain(i + 1), 90 - 10 * i, m.nearWide[i]);
  for (int i = 0; i < 5; ++i) row("短端长" + plain(5 - i), 40 - 10 * i, m.nearLong[4 - i]);

  out.key = {{"扁后长二分之一长", "圆心到远端短边", rq.fmt(m.b), false, {}},
             {"扁后短二分之一长", "圆心到近端短边", rq.fmt(m.a), false, {}},
             {"长三角高", "", rq.fmt(m.triLong), true, {}},
             {"短端宽三角斜长", "", rq.fmt(m.triNear), true, {}},
             {"宽三角斜长", "远端", rq.fmt(m.triFar), true, {}},
             {"36 分之一", "圆周长 ÷ 36", rq.fmt(m.pitch), true, {}},
             {"二分之一宽", "", rq.fmt(W / 2), false, {}}};
  // s2 always uses 36 divisions, matching the "36 分之一" key row (C / 36), and places the square
  // from −a to b.
  const K::SqDevelopment dev = develop(rq, f, -m.a, m.b, W, H, m.r, 36);
  addPieces(out, rq, f, dev,
            "作者提示：默认界面下长三角高、短端宽三角斜长、宽三角斜长三个数相等，否则说明表被改坏了。",
            sm::drawing::offsetSquareRoundPlan(m, W), -m.a, m.b, W, m.r);
  out.fig2Name = "俯视图（上半编号）";
  return out;
}

}  // namespace sm::catalogue::sq2r
