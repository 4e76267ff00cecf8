// The head and plate pages: h1 (dished head gores with their cutting page),
// h2 (a full circle), v6 (up to three plates merged into one outline) and v7
// (any triangle from three of its sides and angles).
#include <cmath>
#include <optional>

#include "figure_format.hpp"
#include "page_helpers.hpp"
#include "page_table.hpp"
#include "sheetmetal/catalogue/flow.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/head.hpp"
#include "sheetmetal/kernel/plate.hpp"

namespace sm::catalogue {
namespace {

namespace K = sm::kernel;
using pagekit::len;
using pagekit::withUnit;

// ---- h1 ---------------------------------------------------------------------------
struct H1Row {
  // n is the part count that selects the row; each other member seeds the default of the h1 field
  // with the same suffix.
  double n, C, h, N, hole, st, sf;
};
// Any other part count uses the 15 row.
constexpr H1Row H1DEF[] = {
    {10, 300, 45, 28, 12, 0, 0},   {12, 299, 40, 28, 13, 0.05, 3}, {15, 600, 70, 32, 20, 0.05, 0},
    {18, 800, 90, 58, 40, 0.1, 0}, {20, 1500, 150, 64, 45, 0, 0},
};

// Matches the part count exactly; any count not in the table, such as 16, gets H1DEF[2], the 15
// row.
const H1Row& h1Defaults(double n) {
  for (const auto& r : H1DEF)
    if (r.n == n) return r;
  return H1DEF[2];
}

// Per-set ids carry the part count, so each count keeps its own values; setPrefix finds this
// h1_<digits>_ shape among the shown ids.
std::string h1Prefix(double n) { return "h1_" + plain(n) + "_"; }

// Defaults of the prefixed fields follow the row for the current h1_n, so the field list changes
// when the part count changes; the unprefixed fields are shared by every count.
Fields h1Fields(const std::string&, const Request& rq) {
  const double n = rq.val("h1_n", 15);
  const std::string p = h1Prefix(n);
  const H1Row& D = h1Defaults(n);
  return {
      {"h1_n", "份数", "sel:10,12,15,18,20", Default(15), ""},
      {"h1_view", "展开图", "sel:原图,下料页", Default("原图"), ""},
      {p + "C", "周长", "", Default(D.C), ""},
      {p + "h", "弓高", "拱高", Default(D.h), ""},
      {p + "N", "页数", "瓣数", Default(D.N), ""},
      {p + "a", "口", "", Default(0.4), ""},
      {p + "hole", "内圆直径", "心圆 / 极帽", Default(D.hole), ""},
      {p + "st", "每段加长", "成形补偿，有误差改 0", Default(D.st), ""},
      {p + "sf", "加长只加前几段", "0 = 全加", Default(D.sf), ""},
      {p + "nw", "小头改小", "", Default(0), ""},
      {"h1_ext", "大头加口", "从大头照大头宽延长", Default(5), ""},
      {"h1_hd", "打孔直径", "", Default(0.3), ""},
      {"h1_hn", "孔分份数", "0 = 不打孔", Default(10), ""},
      {"h1_hg", "孔距边", "第一排距大头、孔心距边沿", Default(1.4), ""},
      {"h1_ht", "小头居中孔距端", "最靠小头那个孔：距内圆截取线；0 = 不打", Default(2.0), ""},
  };
}

// Builds the prefix from the shown ids, not from the request. With no h1_<digits>_ id shown there
// are no groups, and steps() then returns nothing.
std::optional<Groups> h1Groups(const std::string&, const std::vector<std::string>& shown) {
  const std::string p = setPrefix("h1", shown);
  if (p.empty()) return std::nullopt;
  return Groups{{"分份与展开图", {"h1_n", "h1_view"}},
                {"罐顶尺寸与页数", {p + "C", p + "h", p + "N"}},
                {"内圆与分段加长", {p + "a", p + "hole", p + "st"}},
                {"加长范围与小头修正", {p + "sf", p + "nw", "h1_ext"}},
                {"打孔尺寸", {"h1_hd", "h1_hn"}},
                {"孔位", {"h1_hg", "h1_ht"}}};
}

// A centred row adds one hole and any other row adds two; three paired rows plus one centred row
// give 7.
int holeCount(const K::HeadCut& page) {
  int count = 0;
  for (const auto& r : page.holes) count += r.mid ? 1 : 2;
  return count;
}

// Lists every row, including rows that are not ok, and marks those as too narrow. The distance to
// the small-end cut line is x − cut. Centred rows show a dash and "one centred hole" in place of
// the edge distances.
ResultTable holeTable(const K::HeadCut& page, double cut, const Request& rq) {
  ResultTable t{"打孔位置（每排两孔，两边相同）",
                {"排", "距大头", "距小头截取线", "孔心距边沿", "孔心距中线"},
                {},
                std::nullopt};
  for (const auto& r : page.rows) {
    std::string row = r.mid ? "小头居中" : plain(r.k);
    if (!r.ok) row += "（太窄，不打）";
    t.rows.push_back({Cell(row), Cell(rq.fmt(r.d)), Cell(rq.fmt(r.x - cut)),
                      Cell(r.mid ? "—" : rq.fmt(r.w - r.y)), Cell(r.mid ? "居中 1 孔" : rq.fmt(r.y))});
  }
  return t;
}

ComponentOutput h1Run(const Request& rq) {
  const double n = rq.val("h1_n", 15);
  // The count is checked before it becomes the id prefix and the segment count, so no unlisted
  // count reaches calcHead.
  if (!pagekit::oneOf(n, {10, 12, 15, 18, 20})) return E("尺寸对不上", "份数只能选 10、12、15、18、20。");
  const std::string p = h1Prefix(n);
  const H1Row& D = h1Defaults(n);
  const bool cutView = rq.sv("h1_view", "原图") == "下料页";
  const double C = rq.val(p + "C", D.C), rise = rq.val(p + "h", D.h), gores = rq.cnt(p + "N", D.N);
  const double edge = rq.val(p + "a", 0.4), hole = rq.val(p + "hole", D.hole),
               stretch = rq.val(p + "st", D.st);
  const double sf = rq.cnt(p + "sf", D.sf), narrow = rq.val(p + "nw", 0);
  const double ext = rq.val("h1_ext", 5), hd = rq.val("h1_hd", 0.3), hn = rq.cnt("h1_hn", 10);
  const double gap = rq.val("h1_hg", 1.4), tip = rq.val("h1_ht", 2.0);

  // Written as a negated conjunction so that NaN inputs fail too, as they do in the other negated
  // checks below.
  if (!(C > 0 && rise > 0 && gores >= 3)) return E("尺寸对不上", "周长和弓高要是正数；页数至少 3。");
  // Counts above 2000 gores or 200 hole divisions are refused with a message naming the field.
  if (auto e = tooMany(gores, 2000, "页数")) return *e;
  if (auto e = tooMany(hn, 200, "孔分份数")) return *e;
  if (!(ext >= 0 && hd >= 0 && hn >= 0 && gap >= 0 && tip >= 0))
    return E("加口 / 打孔不对", "大头加口、打孔直径、孔分份数、孔距边、小头居中孔距端都不能为负。");

  K::HeadParams hp;
  // The part count n becomes the segment count handed to calcHead.
  hp.C = C, hp.rise = rise, hp.gores = pagekit::countInt(gores), hp.segs = static_cast<int>(n),
  hp.hole = hole;
  hp.edge = edge, hp.stretch = stretch, hp.narrow = narrow;
  // An sf of 0 leaves hp.sf unset, which matches the field hint "0 = all segments".
  if (sf > 0) hp.sf = pagekit::countInt(sf);
  const K::GoreModel gore = K::calcHead(hp);
  // An empty holeCut is reported as the inner circle being wider than the mouth diameter 2·R.
  if (!gore.holeCut)
    return E("内圆直径太大", "内圆直径 " + rq.fmt(hole) + " 已经超过罐口直径 " + rq.fmt(2 * gore.R) +
                                 "，剪不出极帽孔。填 0 表示不留极帽。");
  // A small end narrowed past its edge allowance has negative half widths:
  // the gore's two edges would cross each other.
  for (double w : gore.w)
    if (w < 0)
      return E("小头改小太大", "小头改小 " + rq.fmt(narrow) + " 超过了口 " + rq.fmt(edge) +
                                   "，小头两条边会交叉，剪不出下料页。请把小头改小减到不大于口。");
  // A negative diameter would cut "before" the pole: the page grows a strip
  // ahead of its tip and every length after it is off.
  if (hole < 0) return E("内圆直径不对", "内圆直径不能为负；填 0 表示不留极帽。");
  // A compensation that eats a whole segment folds the gore back on itself.
  for (double s : gore.seg)
    if (!(s > 0))
      return E("每段加长不对", "每段加长 " + rq.fmt(stretch) +
                                   " 使某一段轴线段长不大于 0，剪不出下料页。有误差改 0。");

  // holeCut was checked just above, so dereferencing it here cannot fail.
  const double cut = *gore.holeCut;
  const K::HeadCut page = K::headCut(gore, {ext, hd, pagekit::countInt(hn), gap, tip});
  // Rows with no entry in holes are counted here and reported in the tip as skipped.
  const size_t skipped = page.rows.size() - page.holes.size();
  // Holes are drawn and listed only when both the count and the diameter are positive; hn=10 with
  // hd=0 gives no holes.
  const bool holes = hn > 0 && hd > 0;

  ComponentOutput o;
  o.solid = 1;
  // cutGeo follows the chosen view, while the cut piece always uses the cut-page geometry, with
  // one copy per gore.
  o.cutGeo = K::headFlatGeometry(gore, page, {cutView, holes, hd});
  o.cutPieces =
      std::vector<CutPiece>{{"gore", "封头单瓣下料页", K::headFlatGeometry(gore, page, {true, holes, hd}),
                             pagekit::countInt(gores)}};
  o.fig = cutView ? "goreCut" : "gore";
  o.figName =
      cutView ? std::string("下料页（剪内圆 · 大头加口") + (holes ? " · 打孔" : "") + "）" : "单瓣下料";
  {
    namespace fig = sm::drawing::fig;
    const int segments = static_cast<int>(n), pages = pagekit::countInt(gores);
    // The lambdas copy gore, page and the counts, so drawing can run after this request is gone.
    // pageFmt gives 1 decimal for millimetres and 2 for any other unit.
    if (cutView)
      o.draw = [gore, page, segments, pages, opt = fig::GoreCutOpt{holes, hd}, f = sm::catalogue::pageFmt(rq)] {
        return fig::goreCut(gore, page, segments, pages, opt, f);
      };
    else
      o.draw = [gore, segments, f = sm::catalogue::pageFmt(rq)] { return fig::gore(gore, segments, f); };
    // The cut page is passed only in the cut view; the other view gets nullptr. tau is forwarded
    // unchanged.
    o.roll = [gore, page, cutView, pages](double tau, double yaw, double el) {
      return sm::drawing::goreSolid(gore, cutView ? &page : nullptr, tau, pages, {yaw, el});
    };
  }

  o.key.push_back(len("封页总长", "含加长", rq, gore.total, true));
  o.key.push_back(len("内圆实际截取长度", "从小头尖端切掉", rq, cut, true));
  o.key.push_back(len("单页总长（含大头加口）", "封页总长 + 大头加口", rq, page.tot, true));
  o.key.push_back(len("下料页长", "单页总长 − 内圆截取长", rq, page.Lrem, true));
  o.key.push_back(len("封页大头宽", "周长 ÷ 页数（净）", rq, gore.bigNet, false));
  o.key.push_back(len("整页宽", "大头含两侧口", rq, gore.bigW, true));
  o.key.push_back(len("心每页宽", "内圆周长 ÷ 页数", rq, gore.holeW, false));
  if (holes) {
    o.key.push_back(len("孔距", "下料页长 ÷ 孔分份数", rq, page.s, true));
    o.key.push_back(withUnit("每页孔数", "成对的排两孔 + 小头居中一孔", plain(holeCount(page)), false, NU));
    if (tip > 0) o.key.push_back(len("小头居中孔", "距内圆截取线", rq, tip, true));
  }

  // One list row per segment; acc.at(i) throws if acc holds fewer entries than seg.
  for (size_t i = 0; i < gore.seg.size(); ++i)
    o.list.push_back({"第 " + plain(static_cast<double>(i + 1)) + " 段",
                      "轴线段长 · 逐段增加长 " + rq.fmt(gore.acc.at(i)), rq.fmt(gore.seg[i]), std::nullopt});

  ResultTable all{"全部数据", {"节点", "封页二分之一宽", "距小头", "逐段增加长（到大头）"}, {}, std::nullopt};
  const size_t segs = gore.seg.size();
  // Nodes run from 0 to segs inclusive, giving segs+1 rows, so w and fromS need segs+1 entries.
  // The last node has no segment increment and shows "0"; node 1 is the small end, as the tip
  // states.
  for (size_t m = 0; m <= segs; ++m)
    all.rows.push_back({Cell(static_cast<int>(m) + 1), Cell(rq.fmt(gore.w.at(m))),
                        Cell(rq.fmt(gore.fromS.at(m))),
                        Cell(m < segs ? rq.fmt(gore.acc.at(m)) : std::string("0"))});
  o.tables.push_back(all);
  if (holes) o.tables.push_back(holeTable(page, cut, rq));

  o.tip = "共 " + bold(plain(gores)) + " 页。节点 1 为小头（极点），" + plain(n + 1) + " 为大头。" +
          bold("加长") + "是薄皮压弧后纵向缩短的经验补偿，有误差填 0。" +
          "内圆截取长统一按孔半径所在段插值（20 份表做法）。" + BR + bold("下料页") +
          "：小头按内圆截取长剪掉，大头照大头宽直着延长「大头加口」（单页总长跟着长）。";
  if (holes) {
    o.tip += bold("打孔") + "：孔距 = （单页总长 − 内圆截取长）÷ 孔分份数；第一排距大头 " + rq.fmt(gap) +
             "，往小头每排再走一个孔距；" + "每排在平行大头的线与两边边沿的交点往中心收 " + rq.fmt(gap) +
             " 画一个直径 " + rq.fmt(hd) + " 的圆，等离子照圆切。";
    if (tip > 0)
      o.tip += "最靠小头那一排不打两个孔，改为从内圆截取线往大头 " + rq.fmt(tip) + " " + bold("居中打一个") +
               "（那头页窄，两个孔会碰上）。";
    // skipped is unsigned, so the check is false exactly when every row got holes.
    if (skipped > 0) o.tip += "另有 " + plain(static_cast<double>(skipped)) + " 排页太窄已跳过。";
  }
  o.tip += "立体显示整套封头。";
  return o;
}

// ---- h2 ---------------------------------------------------------------------------
constexpr const char* BY_DIAMETER = "按直径";
// 72 steps of 5° give 73 points whose first and last coincide, closing the polyline.
constexpr int CIRCLE_STEPS = 72;

// Only the label of h2_v follows the mode; the stored number is kept, so switching mode
// reinterprets the same value.
Fields h2Fields(const std::string&, const Request& rq) {
  const bool byDiameter = rq.sv("h2_by", "按周长") == BY_DIAMETER;
  return {
      {"h2_by", "计算方式", "sel:按周长,按直径", Default("按周长"), ""},
      {"h2_v", byDiameter ? "直径" : "周长", "按上面方式代入", Default(100), ""},
  };
}

K::DrawingRecord circleOutline(double R) {
  // Besides the polyline, the record carries {0, 0, R} as centre and radius, which the tip says
  // the single-part DXF exports as a true circle.
  K::DrawingRecord rec{"cut", true, {}, std::array<double, 3>{0, 0, R}, std::nullopt};
  for (int i = 0; i <= CIRCLE_STEPS; ++i) {
    const double t = 2 * K::PI * i / CIRCLE_STEPS;
    rec.p.push_back({R * std::cos(t), R * std::sin(t)});
  }
  return rec;
}

ComponentOutput h2Run(const Request& rq) {
  const bool byDiameter = rq.sv("h2_by", "按周长") == BY_DIAMETER;
  const double v = rq.val("h2_v", 100);
  // isfinite rejects infinity and NaN before any division.
  if (!(std::isfinite(v) && v > 0)) return E("数值不对", "周长或直径必须大于 0。");
  // A circumference of 100 gives D = 100/π ≈ 31.83 and R ≈ 15.92; a diameter of 100 gives C ≈
  // 314.16.
  const double D = byDiameter ? v : v / K::PI, C = byDiameter ? K::PI * v : v, R = D / 2;

  ComponentOutput o;
  const K::Records outline = {circleOutline(R)};
  o.cutGeo = outline;
  o.cutPieces = std::vector<CutPiece>{{"circle", "正圆", outline, 1}};
  o.fig = "positiveCircle";
  o.figName = "正圆（整圆下料）";
  o.draw = [D, C, R, f = sm::catalogue::pageFmt(rq)] { return sm::drawing::fig::positiveCircle(D, C, R, f); };
  o.key.push_back(len("直径", "周长 ÷ π，或按直径直接填写", rq, D, true));
  o.key.push_back(len("周长", "直径 × π，或按周长直接填写", rq, C, true));
  o.key.push_back(withUnit("半径", "直径 ÷ 2", rq.fmt(R), false, NU));
  o.key.push_back(
      withUnit("面积", "π × 半径²", rq.fmt(K::PI * R * R), false, std::string(rq.unitName()) + "²"));
  o.tip = "同一个数值按「计算方式」重新代入：选" + bold("按周长") + "时它就是周长，选" + bold("按直径") +
          "时它就是直径；" + "切换方式不会改动数值本身。下料轮廓是整圆，单构件 DXF 按真圆（CIRCLE）导出。";
  return o;
}

// ---- v6 ---------------------------------------------------------------------------
Fields v6Fields(const std::string&, const Request&) {
  return {
      {"v6_w1", "1 号宽", "", Default(20), ""},
      {"v6_l1", "1 号长", "", Default(50), ""},
      {"v6_w2", "2 号宽", "", Default(20), ""},
      {"v6_l2", "2 号长", "", Default(50), ""},
      {"v6_w3", "3 号宽", "不用就填 0", Default(0), ""},
      {"v6_l3", "3 号长", "不用就填 0", Default(0), ""},
      {"v6_align", "三板关系", "sel:居中,一头齐", Default("居中"), ""},
  };
}

ComponentOutput v6Run(const Request& rq) {
  const double w[3] = {rq.val("v6_w1", 20), rq.val("v6_w2", 20), rq.val("v6_w3", 0)};
  const double l[3] = {rq.val("v6_l1", 50), rq.val("v6_l2", 50), rq.val("v6_l3", 0)};
  const std::string alignText = rq.sv("v6_align", "居中");
  // "一头对齐" is what older records stored.
  const bool end = alignText == "一头齐" || alignText == "一头对齐";
  // At least one width must be nonzero, and each plate must have both sizes zero or both positive.
  // w3=0, l3=0 passes; w3=10, l3=0 fails; NaN fails both tests.
  bool valid = !(w[0] == 0 && w[1] == 0 && w[2] == 0);
  for (int i = 0; i < 3; ++i) valid = valid && ((w[i] == 0 && l[i] == 0) || (w[i] > 0 && l[i] > 0));
  if (!valid) return E("平板尺寸不对", "每块板要么长和宽都大于 0，要么长和宽都填 0；至少一块不能为 0。");

  const K::VariablePlate plate =
      K::variablePlate({w[0], l[0], w[1], l[1], w[2], l[2], end ? "end" : "center"});
  const K::Records outline = K::variablePlateFlatGeometry(plate);
  ComponentOutput o;
  o.cutGeo = outline;
  o.cutPieces = std::vector<CutPiece>{{"plate", "合并平板", outline, 1}};
  o.fig = "variablePlate";
  o.figName = "可变平板合并外轮廓";
  o.draw = [plate, f = sm::catalogue::pageFmt(rq)] { return sm::drawing::fig::variablePlate(plate, f); };
  o.key.push_back(len("总宽", "有效板宽相加", rq, plate.W, true));
  o.key.push_back(len("总长", end ? "最长板长（同一端对齐）" : "最长板长（短板居中）", rq, plate.H, true));
  o.key.push_back(withUnit("有效板数", "长宽都为 0 的板不显示", plain(plate.parts), false, NU));
  // After the check above, only plates with both sizes zero reach "not shown".
  for (int i = 0; i < 3; ++i)
    o.list.push_back({plain(i + 1) + " 号板", "宽 × 长",
                      (w[i] == 0 || l[i] == 0) ? "不显示" : rq.fmt(w[i]) + " × " + rq.fmt(l[i]),
                      std::nullopt});
  o.tip = std::string("最多三块板沿宽度方向相接，") +
          (end ? "三块板同一端对齐、端头齐平" : "短板与最长板居中、两侧无缝拼齐") +
          "，合并后只保留最外圈切割线，拼接处不画重复线。某块长、宽都填 0 时不显示；三块不能同时为 0。";
  return o;
}

// ---- v7 ---------------------------------------------------------------------------
struct TriField {
  const char* id;
  const char* label;
  const char* hint;
};
// Order matters: indices 0–2 are sides A, B, C and 3–5 are angles E, F, G. Index i+3 is the angle
// opposite side i. v7Run relies on this order to pass values to solveTriangle and to tell sides
// from angles.
constexpr TriField TRI_FIELDS[] = {{"v7_A", "A 边", "E 角的对边"}, {"v7_B", "B 边", "F 角的对边"},
                                   {"v7_C", "C 边", "G 角的对边"}, {"v7_E", "E 角", "A 边的对角"},
                                   {"v7_F", "F 角", "B 边的对角"}, {"v7_G", "G 角", "C 边的对角"}};

Fields v7Fields(const std::string&, const Request&) {
  Fields f;
  // Defaults are empty; triKnown reads only stored values, never these defaults.
  for (const auto& t : TRI_FIELDS) f.push_back({t.id, t.label, t.hint, Default(""), ""});
  return f;
}

// A field that was never stored yields nullopt; stored text goes through parseNumber.
std::optional<double> triRead(const Request& rq, const std::string& id) {
  const std::string* s = rq.stored(id);
  if (!s) return std::nullopt;
  return parseNumber(*s);
}

// The six values as the page's run sees them: on a first visit (nothing
// stored) the page seeds 50, 40, 30 before running, so the engine does too.
std::array<std::optional<double>, 6> triKnown(const Request& rq) {
  // Any stored field, even an empty one, turns the seed off. Only when none of the six is stored
  // are A=50, B=40, C=30 used.
  bool any = false;
  for (const auto& t : TRI_FIELDS) any = any || rq.stored(t.id);
  if (!any) return {50.0, 40.0, 30.0, std::nullopt, std::nullopt, std::nullopt};
  std::array<std::optional<double>, 6> k;
  for (size_t i = 0; i < 6; ++i) k[i] = triRead(rq, TRI_FIELDS[i].id);
  return k;
}

ComponentOutput triangleRefusal(const K::TriangleSolution& s) {
  // A count of missing values takes precedence. Otherwise the title is picked by phrases found in
  // the reason, and an absent reason falls through to the generic title.
  if (s.need) {
    const std::string need = plain(*s.need);
    return E("还差 " + need + " 个数字",
             "A/B/C 边和 E/F/G 角中任意填 3 个有效数值，系统会算出另外 3 个；当前还缺 " + need + " 个。");
  }
  const std::string reason = s.reason.value_or("");
  const char* title = reason.find("定不了大小") != std::string::npos  ? "三个角定不了大小"
                      : reason.find("超过 3 个") != std::string::npos ? "同时填多了"
                                                                      : "这组数据组不成三角形";
  return E(title, reason);
}

ComponentOutput v7Run(const Request& rq) {
  const auto known = triKnown(rq);
  const K::TriangleSolution s =
      K::solveTriangle({known[0], known[1], known[2], known[3], known[4], known[5]});
  if (!s.ok) return triangleRefusal(s);
  const double A = s.sides.A, B = s.sides.B, C = s.sides.C;
  const double Ed = s.angles.E, Fd = s.angles.F, Gd = s.angles.G;
  const double values[6] = {A, B, C, Ed, Fd, Gd};

  const K::DrawingRecord outline{
      "cut", true, {{0, 0}, {C, 0}, {B * K::cosd(Ed), 0 - B * K::sind(Ed)}}, std::nullopt, std::nullopt};
  ComponentOutput o;
  o.cutGeo = K::Records{outline};
  o.cutPieces = std::vector<CutPiece>{{"triangle", "任意三角形", K::Records{outline}, 1}};
  o.fig = "arbTriangle";
  o.figName = "任意三角形（实际尺寸）";
  const sm::drawing::fig::TriangleFig tf{A, B, C, Ed, Fd, Gd, {0, 0}, {C, 0}, {B * K::cosd(Ed), B * K::sind(Ed)}};
  o.draw = [tf, f = sm::catalogue::pageFmt(rq)] { return sm::drawing::fig::arbTriangle(tf, f); };
  // outputJson copies this object unchanged into the "tri" key.
  o.tri = nlohmann::json{{"A", A}, {"B", B}, {"C", C}, {"E", Ed}, {"F", Fd}, {"G", Gd}};

  ResultTable t{"三边三角计算表", {"名称", "对应关系", "数值", "来源"}, {}, std::nullopt};
  const char* relation[6] = {"E 角对边", "F 角对边", "G 角对边", "A 边对角", "B 边对角", "C 边对角"};
  for (size_t i = 0; i < 6; ++i) {
    const bool side = i < 3;
    // Sides use the request's length formatting; angles always get 2 decimals.
    const std::string value = side ? rq.fmt(values[i]) : fmt(values[i], 2);
    if (side)
      o.key.push_back(len(TRI_FIELDS[i].label, TRI_FIELDS[i].hint, rq, values[i], true));
    else
      o.key.push_back(withUnit(TRI_FIELDS[i].label, TRI_FIELDS[i].hint, value, false, DEG));
    t.rows.push_back({Cell(TRI_FIELDS[i].label), Cell(relation[i]), Cell(side ? value : value + "°"),
                      Cell(known[i] ? "已知" : "推算")});
  }
  o.tables.push_back(t);
  o.tip =
      "A/B/C 是边长，E/F/G 是它们对应的角：E 对 A、F 对 B、G 对 C。任意填 3 个有效数值就能算出其余 3 个；"
      "三个角只能定形状，至少要有一条边。图上边长和角度都标在实际位置。";
  // The solver's warning is appended in bold after a break.
  if (s.warning) o.tip += std::string(BR) + bold(*s.warning);
  return o;
}

// Wraps a fixed group list in an optional so the registration lambdas can return it.
std::optional<Groups> oneList(Groups g) { return g; }

}  // namespace

// h1 alone sets setField to h1_n and takes groups from the shown ids. h2, v6 and v7 return fixed
// groups whatever the mode and shown ids.
void addHeadPlatePages(PageRegistry& r) {
  PageBehaviour h1;
  h1.fields = h1Fields, h1.groups = h1Groups, h1.run = h1Run, h1.setField = "h1_n";
  r.add("h1", h1);
  PageBehaviour h2;
  h2.fields = h2Fields, h2.run = h2Run;
  h2.groups = [](const std::string&, const std::vector<std::string>&) {
    return oneList({{"正圆尺寸", {"h2_by", "h2_v"}}});
  };
  r.add("h2", h2);
  PageBehaviour v6;
  v6.fields = v6Fields, v6.run = v6Run;
  v6.groups = [](const std::string&, const std::vector<std::string>&) {
    return oneList({{"第一块板尺寸", {"v6_w1", "v6_l1"}},
                    {"第二块板尺寸", {"v6_w2", "v6_l2"}},
                    {"第三块板与三板关系", {"v6_w3", "v6_l3", "v6_align"}}});
  };
  r.add("v6", v6);
  PageBehaviour v7;
  v7.fields = v7Fields, v7.run = v7Run;
  v7.groups = [](const std::string&, const std::vector<std::string>&) {
    return oneList({{"任填 3 个边或角", {"v7_A", "v7_B", "v7_C", "v7_E", "v7_F", "v7_G"}}});
  };
  r.add("v7", v7);
}

}  // namespace sm::catalogue
