// The round elbow pages: e1 (90°, measured on the outer arc or a chord) and
// e2 (any angle, measured on the outer and inner arcs), each shown as one half
// page or as the whole set on one strip.
#include <cmath>
#include <optional>

#include "elbow_page_parts.hpp"
#include "figure_format.hpp"
#include "page_helpers.hpp"
#include "page_table.hpp"
#include "sheetmetal/catalogue/flow.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/elbow.hpp"

namespace sm::catalogue {
namespace {

namespace K = sm::kernel;
using elbow::elbLab;
using pagekit::len;
using pagekit::withUnit;

// View value that selects the whole set. Any other value, including the default "半页", gives the
// half page.
constexpr const char* VIEW_WHOLE = "整套";
// Page-count cap checked with tooMany before the kernel builds anything.
constexpr int MAX_PAGES = 500;

// Default values per part count for the e1 inputs of the same name. n is the key that defaultsFor
// matches.
struct E1Row {
  double n, P, C, arc, ch, d, a, f, edge, hearts;
};
// Any other part count uses the 12 row.
constexpr E1Row E1DEF[] = {
    {12, 7, 120, 65, 27.55, 21.9, 0.4, 0, 5, 0},
    {16, 13, 300, 120, 70, 27.3, 0.4, 0, 5, 0},
    {24, 13, 700, 400, 32, 200, 0.4, 0, 5, 0},
    {48, 18, 540, 477, 249, 150, 0.5, 0, 5, 4},
};

// d and Ci are optional: the 12-part row gives a diameter and the others give an iron
// circumference, matching the field each count shows.
struct E2Row {
  double n, P, C;
  std::optional<double> d, Ci;
  double o, i, a, k, cut;
};
const E2Row E2DEF[] = {
    {12, 5, 120, 15.9, std::nullopt, 45, 34, 0.4, 0.05, 0},
    {24, 2, 300, std::nullopt, 200, 50, 25, 0.35, 0, 0},
    {48, 2, 1275, std::nullopt, 1200, 231, 70, 0, 0, 20},
    {80, 2, 705, std::nullopt, 640, 161.5, 54, 0.4, 0, 0},
};

// Matches the part count with exact equality; a count not in the table gets the first row.
template <class Row, size_t N>
const Row& defaultsFor(const Row (&table)[N], double n) {
  for (const auto& r : table)
    if (r.n == n) return r;
  return table[0];
}

// A missing default becomes an empty-string default, so the field starts blank.
Default opt(const std::optional<double>& v) { return v ? Default(*v) : Default(""); }

// The chosen part count and the id prefix of its set.
struct PartSet {
  double n;
  std::string p;
};
// The part count is part of the field ids. For example, n = 16 gives prefix "e1_16_" and fields
// such as "e1_16_C". Each part count therefore keeps its own values when the user switches count.
PartSet partSet(const Request& rq, const std::string& k) {
  const double n = rq.val(k + "_n", 12);
  return {n, k + "_" + plain(n) + "_"};
}

bool wholeView(const Request& rq, const std::string& k) { return rq.sv(k + "_view", "半页") == VIEW_WHOLE; }

// ---- e1 ---------------------------------------------------------------------------
Fields e1Fields(const std::string& mode, const Request& rq) {
  // Field list for e1. chord mode asks for the measured slant length, and any other mode asks for
  // the outer arc. The two are never shown together.
  const PartSet chosen = partSet(rq, "e1");
  const double n = chosen.n;
  const std::string p = chosen.p;
  const E1Row& D = defaultsFor(E1DEF, n);
  Fields f = {
      {"e1_n", "份数", "sel:12,16,24,48", Default(12), ""},
      {"e1_view", "展开图", "sel:半页,整套", Default("半页"), ""},
      {p + "P", "边加心页数", "两个边各算一页", Default(D.P), ""},
      {p + "C", "周长", "保温后", Default(D.C), ""},
  };
  if (mode == "chord")
    f.push_back({p + "ch", "实测斜长", "斜边实测", Default(D.ch), ""});
  else
    f.push_back({p + "arc", "铁外弧", "", Default(D.arc), ""});
  Fields rest = {
      {p + "d", "铁直径", "", Default(D.d), ""},
      {p + "a", "口", "每站加", Default(D.a), ""},
      {p + "k", "内弧改小", "每半页内弧收小", Default(0), ""},
      {p + "f", "防胀口系数", "默认 0；要做防涨口填 0.6", Default(D.f), ""},
      {p + "edge", "边加口", "一套用料宽两侧", Default(D.edge), ""},
      {p + "gap", "整套页间排版间距", "自动切割时填大于设备割缝的间距；不改单页素线", Default(0), ""},
      {p + "hearts", "光心能出个数", "0 = 不算全心用料宽", Default(D.hearts), ""},
      {p + "cd", "旋长度数", "90° 弯头填 45", Default(45), ""},
      elbow::seamField(p + "seam", rq),
  };
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

// setPrefix finds the current prefix from the shown ids; with no prefix there is no grouping. The
// group ids must mirror e1Fields, including the same chord-or-arc choice.
std::optional<Groups> e1Groups(const std::string& mode, const std::vector<std::string>& shown) {
  const std::string p = setPrefix("e1", shown);
  if (p.empty()) return std::nullopt;
  return Groups{{"分份与页数", {"e1_n", "e1_view", p + "P"}},
                {"周长与实测弧线", {p + "C", mode == "chord" ? p + "ch" : p + "arc", p + "d"}},
                {"放样修正", {p + "a", p + "k", p + "f"}},
                {"边口、页间距与光心", {p + "edge", p + "gap", p + "hearts"}},
                {"旋转与环缝搭接", {p + "cd", p + "seam"}}};
}

// Written as !(R < rho) so that an undefined radius also gives no warning. The text is added only
// when the centre radius is smaller than the insulated radius.
std::string smallRadiusWarning(const K::ElbowModel& m, const Request& rq, const char* check) {
  if (!(*m.R < m.rho)) return "";
  return std::string(BR) + bold("注意：") + "中心r " + rq.fmt(*m.R) + " 小于保温半径 " + rq.fmt(m.rho) +
         "，内弧已经挤没了，请核对" + check + "。";
}

std::string setPieceLabel(double pages) { return "整套（第 1 边页 至 第 " + plain(pages) + " 页）"; }

// What e1 and e2 share once the model and the sheet are made.
struct RoundResult {
  K::SheetPattern sheet;
  bool whole;
  double pages;
  elbow::ProfileLabels labels;
  sm::drawing::ElbowAxis axis;  // where the whole elbow's pages stand
};

// Fills the figure, 3D view and single "set" cut piece for one of two views. The whole view uses
// the sheet's cut and nesting geometry and draws every page. The half view uses the seam-lapped
// profile, the flat geometry of the set and one elbow mesh. In the whole view, missing cut
// geometry leaves the piece geometry empty.
void putRoundGeometry(ComponentOutput& o, const RoundResult& r, int n, double seam, double edge,
                      const Request& rq) {
  o.solid = 1;
  CutPiece piece{"set", setPieceLabel(r.pages), {}, std::nullopt};
  if (r.whole) {
    o.cutGeo = r.sheet.cutGeo;
    o.nestingGeo = r.sheet.nestingGeo;
    piece.geo = r.sheet.cutGeo.value_or(K::Records{});
    o.fig = "elbowSet";
    o.figName = "整套排料（" + plain(r.pages) + " 页）";
    const sm::drawing::fig::ElbowSetFig set{r.sheet.set, n, edge, seam, r.sheet.cutGeo};
    o.draw = [set, f = sm::catalogue::pageFmt(rq)] { return sm::drawing::fig::elbowSet(set, f); };
    o.roll = [set = r.sheet.set, ax = r.axis](double tau, double yaw, double el) {
      sm::drawing::SolidOpt so;
      so.polys = sm::drawing::elbowSetFaces(set, ax, tau);
      return sm::drawing::solid({}, so, {yaw, el});
    };
  } else {
    const auto drawn = elbow::profileFigure(r.sheet.figureOptions);
    o.profile = elbow::profileJson(drawn.profile, r.labels);
    piece.geo = K::elbowSetFlatGeometry(r.sheet.set, n, seam);
    o.fig = "elbow";
    o.figName = "半页展开";
    o.draw = elbow::profileDraw(drawn.profile, r.labels, rq);
    o.roll = [fo = r.sheet.figureOptions](double tau, double yaw, double el) {
      return sm::drawing::solid(sm::drawing::elbowMesh(fo, tau), {yaw, el});
    };
  }
  o.cutPieces = std::vector<CutPiece>{piece};
}

// Checks the part count before looking up defaults, reads every input with its count-specific
// default, validates them, then builds the model inside refuseNegativeHeights.
ComponentOutput e1Run(const Request& rq) {
  const PartSet chosen = partSet(rq, "e1");
  const double n = chosen.n;
  const std::string p = chosen.p;
  if (!pagekit::oneOf(n, {12, 16, 24, 48})) return E("尺寸对不上", "份数只能选 12、16、24、48。");
  const E1Row& D = defaultsFor(E1DEF, n);
  // Uses the requested mode, not effectiveMode; e1 is in the records, so findPage returns a page
  // here.
  const bool chordMode = modeOf(*findPage("e1"), rq.vals) == "chord";
  const double P = rq.cnt(p + "P", D.P), C = rq.val(p + "C", D.C), d = rq.val(p + "d", D.d);
  const double a = rq.val(p + "a", D.a), k = rq.val(p + "k", 0), f = rq.val(p + "f", D.f);
  const double edge = rq.val(p + "edge", D.edge), gap = rq.val(p + "gap", 0);
  const double hearts = rq.cnt(p + "hearts", D.hearts), cd = rq.val(p + "cd", 45);
  const double seam = rq.val(p + "seam", pagekit::mmDefault(rq, 25));
  const double measured = chordMode ? rq.val(p + "ch", D.ch) : rq.val(p + "arc", D.arc);

  // Every comparison fails on NaN, so non-numeric input is rejected. isfinite is still needed
  // because an infinite gap would pass gap >= 0.
  if (!(P >= 2 && C > 0 && d > 0 && seam >= 0 && std::isfinite(gap) && gap >= 0 && measured > 0))
    return E(
        "尺寸对不上",
        "边加心页数至少 2；周长、铁直径、铁外弧（或实测斜长）都要是正数，环缝搭接和页间排版间距不能为负。");
  if (auto e = tooMany(P, MAX_PAGES, "页数")) return *e;

  return elbow::refuseNegativeHeights([&] {
    const int ni = static_cast<int>(n);
    K::Elbow90Params kp;
    // Page and heart counts go to the kernel as integers through countInt.
    kp.P = pagekit::countInt(P), kp.C = C, kp.d = d, kp.a = a, kp.n = ni, kp.k = k, kp.f = f, kp.edge = edge;
    kp.hearts = pagekit::countInt(hearts), kp.chordDeg = cd;
    if (chordMode)
      kp.chord = measured;
    else
      kp.arc = measured;
    // The seam allowance is applied to the computed model, with the request's mm scale, before any
    // heights are read.
    const K::ElbowModel m = K::applySeamAllowance(K::calcElbow90(kp), seam, rq.mmScale());
    const bool whole = wholeView(rq, "e1");

    K::SheetPatternParams sp;
    sp.m = m, sp.n = ni, sp.P = kp.P, sp.C = C, sp.seam = seam, sp.edge = edge, sp.gap = gap,
    sp.whole = whole;
    // Station values feed the sheet in station order: h as the half heights, lower as top and
    // upper as bot.
    for (const auto& s : m.st) sp.half.push_back(s.h), sp.top.push_back(s.lower), sp.bot.push_back(s.upper);
    // The sheet uses the entered page count P. The axis stands each page on the model's centre
    // radius, insulated radius and angle.
    RoundResult r{K::elbowSheetPattern(sp), whole, P, {}, {*m.R, m.rho, *m.th, ni}};
    r.labels.name = "半页高";
    r.labels.label = [ni](int j) { return elbLab(j, ni); };
    // Extra rows per station are added only when the anti-swell factor is non-zero.
    if (f != 0)
      r.labels.extra = [&m, &rq](int j) -> std::optional<elbow::ExtraRows> {
        const auto& s = m.st.at(static_cast<size_t>(j));
        return elbow::ExtraRows{{"防涨口下页", rq.fmt(s.lower)}, {"防涨口上页", rq.fmt(s.upper)}};
      };

    ComponentOutput o;
    putRoundGeometry(o, r, ni, seam, edge, rq);
    const auto& set = r.sheet.set;
    // Index of the outer-arc station. With n = 12 it is 6, shown as "站 7", matching elbLab's 外弧
    // label.
    const int last = ni / 2;
    const double R = *m.R;
    // Insulated diameter is C ÷ π. For the 12-part default C = 120, that is about 38.2.
    o.key.push_back(len("保温后直径", "保温后周长 ÷ π", rq, C / K::PI, true));
    o.key.push_back(len("中心r", "钢弯头中心弯曲半径", rq, R, false));
    o.key.push_back(len("转弯内r", "中心r − 保温后半径", rq, R - m.rho, true));
    if (chordMode) o.key.push_back(len("铁外弧（算出）", "", rq, *m.arcOut, false));
    o.key.push_back(len("份距", plain(n) + " 平均份数", rq, m.pitch, true));
    o.key.push_back(
        len("外弧半页高", "站 " + plain(last + 1), rq, m.st.at(static_cast<size_t>(last)).h, true));
    o.key.push_back(len("内弧半页高", "站 1", rq, m.st.at(0).h, true));
    o.key.push_back(len("保后外弧", "", rq, *m.arcInsOut, false));
    o.key.push_back(len("保后内弧", "", rq, *m.arcInsIn, false));
    // The note follows the width's precedence: a nonzero gap in the whole view first, then
    // anti-swell, then the plain side edges.
    const char* widthNote = (whole && gap != 0) ? "含页间排版间距"
                            : f != 0            ? "防胀口错缝，按实际排料跨度"
                                                : "含两侧边加口";
    o.key.push_back(len("一套弯头用料宽", widthNote, rq, set.len, true));
    o.key.push_back(len("净周长", "展开净尺寸", rq, C, true));
    o.key.push_back(len("裁切横向宽", "净周长 + 两侧搭接", rq, r.sheet.cutWidth, true));
    o.key.push_back(len("环缝搭接", "周长两侧各加", rq, seam, true));
    // The heart width appears only when a heart count was asked for and the model produced a
    // width.
    if (hearts > 0 && m.heartsW)
      o.key.push_back(len("全心用料宽", plain(hearts) + " 个心交错套排", rq, *m.heartsW, true));
    o.key.push_back(len("内弧旋长", "保温后内弧弦长", rq, *m.chordIn, false));
    if (whole) o.key.push_back(len("整套料长", "一条料：边 1 → 心 → 边 2", rq, set.len, true));
    if (whole && gap > 0) o.key.push_back(len("页间排版间距", "相邻页额外留料", rq, gap, true));

    // One list entry per station, showing its angle and, with anti-swell, the lower and upper page
    // values.
    for (size_t j = 0; j < m.st.size(); ++j) {
      const auto& s = m.st[j];
      std::string detail = fmt(s.deg, 1) + "°";
      if (f != 0) detail += " · 下页 " + rq.fmt(s.lower) + " · 上页 " + rq.fmt(s.upper);
      o.list.push_back({elbLab(static_cast<int>(j), ni), detail, rq.fmt(s.h), std::nullopt});
    }
    if (f != 0) {
      ResultTable t{"防涨口上下页", {"站", "防涨口下页", "半页高", "防涨口上页"}, {}, std::nullopt};
      for (size_t j = 0; j < m.st.size(); ++j)
        t.rows.push_back({Cell(static_cast<int>(j) + 1), Cell(rq.fmt(m.st[j].lower)), Cell(rq.fmt(m.st[j].h)),
                          Cell(rq.fmt(m.st[j].upper))});
      o.tables.push_back(t);
    }
    // The position table numbers the sequence from 1 and formats lengths in the request's units.
    auto fmtLen = [&rq](double v) { return rq.fmt(v); };
    o.tables.push_back(posTable(
        m.seq, m.pitch, [](int j) { return plain(j + 1); }, fmtLen));
    o.tables.push_back(elbow::setTable(set, rq));

    // The tip is built from parts. The anti-swell sentence, the whole-set text and the
    // small-radius warning each appear only under their own condition.
    o.tip =
        "半页高 = 该站素线在半页内的弧长 + 口 − 内弧改小（内弧处全减、外弧处不减）。整页（心）= "
        "两个半页；两端的边各为半页。"
        "展开时从侧面站起排：图上数字为站号。";
    if (f != 0) o.tip += "防涨口：切口越深涨得越多，下页减、上页加；整套排料时相邻页切线对不上，要各切各的。";
    o.tip += std::string(BR) + bold("转弯内r") + " = 中心r − 保温后半径（棉直径 ÷ 2）。";
    o.tip += elbow::setTip(set, whole, rq);
    o.tip += smallRadiusWarning(m, rq, "铁外弧与周长");
    return o;
  });
}

// ---- e2 ---------------------------------------------------------------------------
Fields e2Fields(const std::string&, const Request& rq) {
  const PartSet chosen = partSet(rq, "e2");
  const double n = chosen.n;
  const std::string p = chosen.p;
  const E2Row& D = defaultsFor(E2DEF, n);
  const bool w = n == 80;
  Fields f = {
      {"e2_n", "份数", "sel:12,24,48,80", Default(12), ""},
      {"e2_view", "展开图", "sel:半页,整套", Default("半页"), ""},
  };
  if (w)
    f.push_back({"e2_80_Ps", "本套边加心页数", "80 份只量一节，生产数量按实际页数", Default(2), ""});
  else
    f.push_back({p + "P", "边加心页数", "", Default(D.P), ""});
  f.push_back({p + "C", "棉周长", "", Default(D.C), ""});
  if (n == 12)
    f.push_back({p + "d", "铁直径", "", opt(D.d), ""});
  else
    f.push_back({p + "Ci", "铁周长", "", opt(D.Ci), ""});
  Fields rest = {
      {p + "o", w ? "铁心外宽" : "铁外弧", w ? "一节铁心页外侧宽" : "", Default(D.o), ""},
      {p + "i", w ? "铁心内宽" : "铁内弧", w ? "一节铁心页内侧宽" : "", Default(D.i), ""},
      {p + "a", "加口", "", Default(D.a), ""},
      {p + "k", "内弧改小", "", Default(D.k), ""},
      {p + "cut", "改页数", "每半页统一截短", Default(D.cut), ""},
      {p + "gap", "整套页间排版间距", "自动切割时填大于设备割缝的间距；不改单页素线", Default(0), ""},
      elbow::seamField(p + "seam", rq),
  };
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

// Linear membership test on the shown ids.
bool shownHas(const std::vector<std::string>& shown, const std::string& id) {
  for (const auto& s : shown)
    if (s == id) return true;
  return false;
}

// The first group takes whichever page-count id is shown, and the second takes the diameter or the
// circumference. This keeps the groups in step with e2Fields without repeating its tests.
std::optional<Groups> e2Groups(const std::string&, const std::vector<std::string>& shown) {
  const std::string p = setPrefix("e2", shown);
  if (p.empty()) return std::nullopt;
  Group first{"分份与页数", {"e2_n", "e2_view"}};
  if (shownHas(shown, "e2_80_Ps"))
    first.fields.push_back("e2_80_Ps");
  else if (shownHas(shown, p + "P"))
    first.fields.push_back(p + "P");
  return Groups{first,
                {"周长与铁件尺寸", {p + "C", shownHas(shown, p + "d") ? p + "d" : p + "Ci"}},
                {"实测内外弧", {p + "o", p + "i"}},
                {"加口与页数修正", {p + "a", p + "k", p + "cut"}},
                {"页间距与搭接", {p + "gap", p + "seam"}}};
}

// Reads e2 inputs, rejects bad counts and sizes with titled errors, then builds the model inside
// refuseNegativeHeights.
ComponentOutput e2Run(const Request& rq) {
  const PartSet chosen = partSet(rq, "e2");
  const double n = chosen.n;
  const std::string p = chosen.p;
  if (!pagekit::oneOf(n, {12, 24, 48, 80})) return E("尺寸对不上", "份数只能选 12、24、48、80。");
  const E2Row& D = defaultsFor(E2DEF, n);
  const bool w = n == 80;
  const double P = w ? 2 : rq.cnt(p + "P", D.P);
  const double C = rq.val(p + "C", D.C);
  // Counts other than 12 convert the circumference to a diameter, for example the 24-part default
  // 200 ÷ π ≈ 63.66. A missing table default becomes NaN, which fails the d > 0 check.
  const double d =
      n == 12 ? rq.val(p + "d", D.d.value_or(NAN)) : rq.val(p + "Ci", D.Ci.value_or(NAN)) / K::PI;
  const double o = rq.val(p + "o", D.o), i = rq.val(p + "i", D.i), a = rq.val(p + "a", D.a);
  const double k = rq.val(p + "k", D.k), cut = rq.val(p + "cut", D.cut), gap = rq.val(p + "gap", 0);
  const double seam = rq.val(p + "seam", pagekit::mmDefault(rq, 25));

  if (!(P >= 2 && C > 0 && d > 0 && seam >= 0 && std::isfinite(gap) && gap >= 0 && o > 0 && i >= 0))
    return E("尺寸对不上", "页数至少 2；周长、铁尺寸、外弧都要是正数，环缝搭接和页间排版间距不能为负。");
  // A mistyped page count would rebuild a huge whole set on every keystroke.
  if (auto e = tooMany(P, MAX_PAGES, "页数")) return *e;
  // Checked separately so that this case gets its own title. The titles name widths or arcs
  // depending on the 80-part case.
  if (!(o > i))
    return E("外弧要大于内弧",
             std::string(w ? "铁心外宽" : "铁外弧") + "必须比" + (w ? "铁心内宽" : "铁内弧") + "大。");
  // For 80 parts the kernel still measures one 2-page section, while the sheet lays out Pset
  // pages. Pset must be a whole number from 2 to 500.
  const double Pset = w ? rq.val("e2_80_Ps", 2) : P;
  if (w && !(Pset >= 2 && Pset <= MAX_PAGES && std::floor(Pset) == Pset))
    return E("整套页数不对", "80 份整套边加心页数须为 2 至 500 的整数，不能自动改动实际下料数量。");

  return elbow::refuseNegativeHeights([&] {
    const int ni = static_cast<int>(n);
    K::ElbowAnyParams kp;
    kp.P = pagekit::countInt(P), kp.C = C, kp.d = d, kp.arcO = o, kp.arcI = i, kp.a = a, kp.k = k,
    kp.cut = cut, kp.n = ni;
    const K::ElbowModel m = K::applySeamAllowance(K::calcElbowAny(kp), seam, rq.mmScale());
    const bool whole = wholeView(rq, "e2");
    // With a non-zero cut, each station uses the kernel's cut value when it has one, otherwise h −
    // cut. For example, h = 40 with cut = 5 gives 35.
    auto used = [cut](const K::ElbowStation& s) { return cut != 0 ? s.cut.value_or(s.h - cut) : s.h; };

    K::SheetPatternParams sp;
    sp.m = m, sp.n = ni, sp.P = pagekit::countInt(Pset), sp.C = C, sp.seam = seam, sp.gap = gap,
    sp.whole = whole;
    for (const auto& s : m.st) sp.half.push_back(used(s));
    // e2 has no anti-swell offsets, so the top and bottom rows equal the half heights.
    sp.top = sp.half, sp.bot = sp.half;
    RoundResult r{K::elbowSheetPattern(sp), whole, Pset, {}, {*m.R, m.rho, *m.th, ni}};
    r.labels.name = cut != 0 ? "改后半页高" : "半页宽";
    r.labels.label = [ni](int j) { return elbLab(j, ni); };
    if (cut != 0)
      r.labels.extra = [&m, &rq](int j) -> std::optional<elbow::ExtraRows> {
        return elbow::ExtraRows{{"改前", rq.fmt(m.st.at(static_cast<size_t>(j)).h)}};
      };

    ComponentOutput out;
    // e2 has no edge allowance, so 0 is passed.
    putRoundGeometry(out, r, ni, seam, 0, rq);
    const auto& set = r.sheet.set;
    const double R = *m.R;
    out.key.push_back(len("中心r", "由外弧、内弧反推", rq, R, false));
    out.key.push_back(len("转弯内r", "中心r − 保温后半径", rq, R - m.rho, true));
    if (whole) out.key.push_back(len("整套料长", "一条料：边 1 → 心 → 边 2", rq, set.len, true));
    if (whole && gap > 0) out.key.push_back(len("页间排版间距", "相邻页额外留料", rq, gap, true));
    out.key.push_back(len("净周长", "展开净尺寸", rq, C, true));
    out.key.push_back(len("裁切横向宽", "净周长 + 两侧搭接", rq, r.sheet.cutWidth, true));
    // The bend angle is shown in degrees with two decimals.
    out.key.push_back(withUnit("弯头角度", "", fmt(*m.bendDeg, 2), false, DEG));
    out.key.push_back(len("逐段长", plain(n) + " 份之一", rq, m.pitch, true));
    out.key.push_back(len("棉外算长", "保温后外弧半页", rq, *m.insOut, false));
    out.key.push_back(len("棉内算长", "保温后内弧半页", rq, *m.insIn, false));

    // The list shows the height actually used, with the uncut value in the detail when a cut is
    // set.
    for (size_t j = 0; j < m.st.size(); ++j) {
      const auto& s = m.st[j];
      std::string detail = fmt(s.deg, 1) + "°";
      if (cut != 0) detail += " · 改前 " + rq.fmt(s.h);
      out.list.push_back({elbLab(static_cast<int>(j), ni), detail, rq.fmt(used(s)), std::nullopt});
    }
    auto fmtLen = [&rq](double v) { return rq.fmt(v); };
    out.tables.push_back(posTable(
        m.seq, m.pitch, [](int j) { return plain(j + 1); }, fmtLen));
    out.tables.push_back(elbow::setTable(set, rq));

    // The 80-part tip asks for the heart-section widths; other counts ask for the arcs.
    out.tip = w ? "任意弯 80 份：在钢虾米弯上量" + bold("一节心页") + "的内侧宽和外侧宽即可。"
                : std::string("不知道角度时，直接在钢弯头上量外弧、内弧长度。");
    out.tip += "半页宽含加口；「改页数」把每个半页统一截短，用来调整弯头长度。";
    out.tip += std::string(BR) + bold("转弯内r") + " = 中心r − 保温后半径（棉直径 ÷ 2）。";
    out.tip += elbow::setTip(set, whole, rq);
    out.tip += smallRadiusWarning(m, rq, "铁外弧与内弧（或周长）");
    return out;
  });
}

}  // namespace

// Registers e1 and e2, then the variant elbow pages. setField names each page's part-count
// selector, whose value also picks the field prefix.
void addElbowPages(PageRegistry& r) {
  PageBehaviour e1;
  e1.fields = e1Fields, e1.groups = e1Groups, e1.run = e1Run, e1.setField = "e1_n";
  r.add("e1", e1);
  PageBehaviour e2;
  e2.fields = e2Fields, e2.groups = e2Groups, e2.run = e2Run, e2.setField = "e2_n";
  r.add("e2", e2);
  elbow::addVariantElbowPages(r);
}

}  // namespace sm::catalogue
