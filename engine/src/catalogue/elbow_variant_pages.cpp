// The sharp-inner-corner elbow pages whose hearts have a racetrack section:
// e3 (door elbow), e4 (insulated, 12 parts) and e5 (insulated, 16 parts).
// Each shows the page of its mode and declares every page kind it needs.
#include <cmath>

#include "elbow_page_parts.hpp"
#include "page_helpers.hpp"
#include "page_table.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/elbow.hpp"

namespace sm::catalogue::elbow {
namespace {

namespace K = sm::kernel;
using pagekit::len;
using pagekit::withUnit;

// Heart station names of the 16-part pages (e3, e5) and the 12-part page (e4).
const std::vector<std::string> HN16 = {"1", "2", "3", "4", "小5", "中5", "大5", "6", "7", "8", "9"};
// Tables index these lists with at(), so a station index past the end throws. The 16-part list has
// 11 names and the 12-part list has 9, which matches the 11- and 9-station table titles.
const std::vector<std::string> HN12 = {"1", "2", "3", "小4", "中4", "大4", "5", "6", "7"};

// Only name and label are set. Station j is labelled through elbLab(j, n), where n is the part
// count (16 for e3 and e5, 12 for e4). n is captured by value, so the lambda stays valid after
// this returns.
ProfileLabels edgeLabels(const char* name, int n) {
  ProfileLabels l;
  l.name = name;
  l.label = [n](int j) { return elbLab(j, n); };
  return l;
}

// hn is copied into the tag lambda, so the labels own their station names. tag throws
// std::out_of_range for a station beyond the list.
ProfileLabels heartLabels(const char* name, const char* nameLo, const std::vector<std::string>& hn) {
  ProfileLabels l;
  l.name = name;
  l.nameLo = nameLo;
  l.firstName = "首段";
  l.label = stadLab(hn);
  l.tag = [hn](int j) { return hn.at(static_cast<size_t>(j)); };
  return l;
}

// Draws the page of the mode and puts its profile, figure and cut width out.
double putVariantPage(ComponentOutput& o, const K::VariantModel& m, const char* variant,
                      const std::string& mode, double C, double seam, const ProfileLabels& labels,
                      const Request& rq) {
  // The kernel builds the pattern from the model, variant name and mode. profileFigure then turns
  // its options into the flat profile and the cut width.
  const K::VariantPattern pat = K::elbowVariantPattern({m, variant, mode, C, seam});
  const ProfileFigure drawn = profileFigure(pat.options);
  o.solid = 1;
  o.profile = profileJson(drawn.profile, labels);
  o.fig = pat.kind;
  o.draw = profileDraw(drawn.profile, labels, rq);
  // The options are copied into the closure, so it outlives pat. The mesh is chosen once:
  // stadiumMesh when the pattern kind is "stadium", otherwise elbowMesh. tau goes to the mesh, and
  // yaw and el go to solid.
  o.roll = [fo = pat.options, heart = pat.kind == "stadium"](double tau, double yaw, double el) {
    return sm::drawing::solid(heart ? sm::drawing::stadiumMesh(fo, tau) : sm::drawing::elbowMesh(fo, tau),
                              {yaw, el});
  };
  // Callers show this value as the cut-width key entry.
  return drawn.cutWidth;
}

CutPiece variantPiece(const K::VariantModel& m, const char* variant, const char* id, const char* label,
                      double C, double seam, int copies) {
  // copies is the number of identical sheets of this id, for example 2 edge pages.
  return {id, label, K::elbowVariantCutPiece(m, variant, id, C, seam), copies};
}

ResultTable heightTable(std::string title, const char* column, const std::vector<double>& h,
                        const Request& rq) {
  // Stations are numbered from 1, so a vector of 9 heights gives rows 1 to 9. Values are formatted
  // with rq.fmt in the request's unit.
  ResultTable t{std::move(title), {"站", column}, {}, std::nullopt};
  for (size_t j = 0; j < h.size(); ++j) t.rows.push_back({Cell(static_cast<int>(j) + 1), Cell(rq.fmt(h[j]))});
  return t;
}

void putPositionTables(ComponentOutput& o, const std::vector<int>& seqEdge, double pitch,
                       const K::StadiumSeq& heart, const std::vector<std::string>& hn, const Request& rq) {
  auto fmtLen = [&rq](double v) { return rq.fmt(v); };
  // The edge table is built from the edge sequence and the pitch, with stations numbered from 1.
  // The heart table uses the heart's own indices and positions, with named stations.
  o.tables.push_back(posTable(
      seqEdge, pitch, [](int j) { return plain(j + 1); }, fmtLen));
  o.tables.push_back(posTable2(
      heart.idx, heart.pos, [&hn](int j) { return hn.at(static_cast<size_t>(j)); }, fmtLen));
}

// findPage's result is dereferenced without a check, so k must be an id that addVariantElbowPages
// registers.
std::string modeOfPage(const char* k, const Request& rq) { return modeOf(*findPage(k), rq.vals); }

// ---- e3 ---------------------------------------------------------------------------
Fields e3Fields(const std::string&, const Request& rq) {
  // These defaults must match the fallbacks that e3Run passes to rq.val (196, 202, 22, 3, 0.7, 0).
  // The "sel:2,3" hint makes e3_nh a choice field.
  return {
      {"e3_Cb", "边周长", "", Default(196), ""},
      {"e3_Ch", "心周长", "比边大一圈", Default(202), ""},
      {"e3_He", "边外弧高", "", Default(22), ""},
      {"e3_nh", "心页数", "sel:2,3", Default(3), ""},
      {"e3_a", "加口", "给心加口，不宜过大", Default(0.7), ""},
      {"e3_ea", "边加口", "边页端口直边向外加料 · 例 3", Default(0), ""},
      seamField("e3_seam", rq),
  };
}

std::optional<Groups> e3Groups(const std::string&, const std::vector<std::string>&) {
  // Each of the seven e3 fields appears in exactly one group.
  return Groups{{"边页与心页周长", {"e3_Cb", "e3_Ch"}},
                {"边弧高与心页数", {"e3_He", "e3_nh"}},
                {"加口与搭接", {"e3_a", "e3_ea", "e3_seam"}}};
}

std::vector<std::string> e3HideModes(const std::string&, const Request& rq) {
  // A heart with 2 pages has no centre page, so the "center" mode is hidden. Registration pairs
  // this with hiddenFallback "link".
  if (rq.val("e3_nh", 3) < 3) return {"center"};
  return {};
}

ComponentOutput e3Run(const Request& rq) {
  const double Cb = rq.val("e3_Cb", 196), Ch = rq.val("e3_Ch", 202), He = rq.val("e3_He", 22);
  const double nh = pagekit::wholeChoice(rq, "e3_nh", 3);
  const double a = rq.val("e3_a", 0.7), ea = rq.val("e3_ea", 0);
  const double seam = rq.val("e3_seam", pagekit::mmDefault(rq, 25));
  const std::string stored = modeOfPage("e3", rq);
  // The stored mode can still be "center" while nh is 2, for example when center was picked and nh
  // was then lowered. The page is then drawn as "link", and a tip saying so is added at the end.
  const bool fellBack = stored == "center" && nh < 3;
  const std::string mode = fellBack ? "link" : stored;

  // Every check is written as !(...), so NaN inputs fail as well. The nh >= 2 check comes before
  // the 2-or-3 check, so nh = 1 gets the general message.
  if (!(Cb > 0 && Ch >= Cb && He > 0 && nh >= 2))
    return E("尺寸对不上", "边周长、边外弧高要是正数，心页数至少 2，心周长不能小于边周长。");
  // More centre pages would share one centre arc: its rows would show their sum.
  if (!pagekit::oneOf(nh, {2, 3})) return E("尺寸对不上", "心页数只能选 2、3。");
  if (!(seam >= 0)) return E(SEAM_NEGATIVE_TITLE, SEAM_NEGATIVE_MESSAGE);
  if (!(ea >= 0)) return E("边加口不能为负", "请输入 0 或正数，0 表示不加。");

  const int nhi = pagekit::countInt(nh);
  // The seam allowance is applied after the door model is computed, scaled by rq.mmScale() so it
  // follows the current unit.
  const K::DoorModel m = K::applySeamAllowance(K::calcDoor({Cb, Ch, He, nhi, a, ea}), seam, rq.mmScale());
  // A non-finite or non-positive c11, p12 or heartDeg means the geometry cannot close, and the
  // page refuses before anything is drawn.
  if (!(std::isfinite(m.c11) && m.c11 > 0 && m.p12 > 0 && m.heartDeg > 0))
    return E("算不出来（原表出现 #NUM!）", "边外弧设计过大或过小，或心页数不合适。调整边外弧，或改心页数。");

  // The lambda captures every local by reference, including m, mode, nhi and fellBack.
  return refuseNegativeHeights([&] {
    ComponentOutput o;
    const bool link = mode == "link";
    // Edge mode uses the 16-part edge labels. Link and center share the 11 heart station names but
    // use different profile names.
    const ProfileLabels labels = mode == "edge" ? edgeLabels("边高", 16)
                                                : heartLabels(link ? "接边方向半页心" : "中心页半页",
                                                              link ? "接中心心页半页心" : "中心页半页", HN16);
    const double cutWidth = putVariantPage(o, m, "door", mode, Cb, seam, labels, rq);
    o.figName = mode == "edge" ? "边展开" : link ? "接边心页（上：接边侧，下：接中心侧）" : "中心页";
    // Two edge pages, two link pages and nhi − 2 centre pages. For example, nh = 3 gives 2 + 2 + 1
    // = 5 sheets, and nh = 2 adds no centre piece.
    std::vector<CutPiece> pieces = {variantPiece(m, "door", "edge", "边页", Cb, seam, 2),
                                    variantPiece(m, "door", "link", "接边心页", Cb, seam, 2)};
    if (nhi > 2) pieces.push_back(variantPiece(m, "door", "center", "中心页", Cb, seam, nhi - 2));
    o.cutPieces = pieces;

    o.key.push_back(len("中心r", "心页中线：心外弧半径 ÷ 2", rq, m.Rh / 2, false));
    // Fixed at 0 because the inner corner is sharp.
    o.key.push_back(len("转弯内r", "中心r − 保温后半径：尖内角为 0", rq, 0, true));
    // The edge allowance is listed only when it is positive. The same test adds its note to the
    // tip.
    if (ea > 0) o.key.push_back(len("边加口", "边页端口直边向外加料", rq, ea, true));
    o.key.push_back(len("裁切横向宽", "净展开宽 + 两侧搭接", rq, cutWidth, true));
    o.key.push_back(withUnit("单边度数", "", fmt(m.edgeDeg, 2), false, DEG));
    o.key.push_back(withUnit("心度数", "", fmt(m.heartDeg, 2), false, DEG));
    o.key.push_back(withUnit("单页接边心度数", "", fmt(m.F8, 2), false, DEG));
    o.key.push_back(withUnit("中页心度数", "", fmt(m.F9, 2), false, DEG));
    o.key.push_back(len("近边心弧长", "接边心页外弧", rq, m.c9, true));
    o.key.push_back(len("中心页外弧", nh < 3 ? "2 心时为 0" : "", rq, m.c10, true));
    o.key.push_back(len("心接边位置弧长", "与边相连的半页心", rq, m.c11, true));
    o.key.push_back(len("边逐段增加长", "边周长 ÷ 16", rq, m.pitch, false));
    o.key.push_back(len("心加宽", "（心周长 − 边周长）÷ 2", rq, m.ext, false));

    o.tables.push_back(heightTable("边高（9 站）", "边高", m.edge, rq));
    ResultTable hearts{"心页半页高（11 站）", {"站", "接边方向半页心", "接中心心页半页心"}, {}, std::nullopt};
    // The row count is the smaller of halfEdge's size and 11. halfCenter is read with the same j,
    // so it has to be at least as long as halfEdge.
    for (size_t j = 0; j < m.halfEdge.size() && j < HN16.size(); ++j)
      hearts.rows.push_back({Cell(HN16[j]), Cell(rq.fmt(m.halfEdge[j])), Cell(rq.fmt(m.halfCenter[j]))});
    o.tables.push_back(hearts);
    putPositionTables(o, m.seqEdge, m.pitch, m.heart, HN16, rq);

    o.tip =
        "作者说明：心分中心页与接边心页，两种心页不一样大；接边心页哪边接中心页、哪边接边不可更改，安装时位置"
        "不可更改。";
    if (ea > 0)
      o.tip += std::string(BR) + bold("边加口") + "：两端边页的端口直边各向外加料 " + rq.fmt(ea) +
               "，边高表与斜口线保持净值。";
    o.tip += "「心接边位置弧长」尽量设计为心页的一半。中心页过窄时可改为 2 页心。";
    o.tip += std::string(BR) + "心页截面为跑道形：小5→中5→大5 之间每份 = 心加宽 ÷ 2。";
    // Added only when a stored "center" mode was drawn as "link".
    if (fellBack) o.tip += std::string(BR) + bold("2 心没有中心页，已按「接边心页」显示。");
    return o;
  });
}

// ---- e4 ---------------------------------------------------------------------------
std::string suggestedDd(double Cp, double Ch) { return fmt(Cp / K::PI + (Ch - Cp) / 2, 2); }

Fields e4Fields(const std::string&, const Request& rq) {
  // The hint for e4_Dd is recomputed from the current Cp and Ch. With the defaults, 72/π + (77 −
  // 72)/2 ≈ 22.92 + 2.5 gives "25.42".
  const double Cp = rq.val("e4_Cp", 72), Ch = rq.val("e4_Ch", 77);
  return {
      {"e4_Cp", "管周长", "", Default(72), ""},
      {"e4_Ch", "心周长", "", Default(77), ""},
      {"e4_Dd", "心 4 方向偏直径", "建议 " + suggestedDd(Cp, Ch), Default(25.41), ""},
      {"e4_hi", "边内高", "", Default(0.1), ""},
      {"e4_ao", "心外弧", "", Default(23), ""},
      {"e4_ai", "心内弧", "", Default(0.01), ""},
      {"e4_nh", "心页数", "", Default(2), ""},
      {"e4_a", "加口", "", Default(0.5), ""},
      seamField("e4_seam", rq),
  };
}

std::optional<Groups> e4Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"管与心周长", {"e4_Cp", "e4_Ch"}},
                {"心偏径与边内高", {"e4_Dd", "e4_hi"}},
                {"心内外弧与页数", {"e4_ao", "e4_ai", "e4_nh"}},
                {"加口与搭接", {"e4_a", "e4_seam"}}};
}

ComponentOutput e4Run(const Request& rq) {
  const double Cp = rq.val("e4_Cp", 72), Ch = rq.val("e4_Ch", 77), Dd = rq.val("e4_Dd", 25.41);
  const double hi = rq.val("e4_hi", 0.1), ao = rq.val("e4_ao", 23), ai = rq.val("e4_ai", 0.01);
  // e4_nh has no "sel:" hint, so it is read as a count rather than checked against a choice list.
  const double nh = rq.cnt("e4_nh", 2), a = rq.val("e4_a", 0.5);
  const double seam = rq.val("e4_seam", pagekit::mmDefault(rq, 25));
  const std::string mode = modeOfPage("e4", rq);

  if (!(Cp > 0 && Ch >= Cp && Dd > 0 && ao > 0 && nh >= 1))
    return E("尺寸对不上", "周长、偏直径、心外弧要是正数，心周长不能小于管周长。");
  // Dd must be at least the pipe diameter Cp/π, with a 1e-9 tolerance for rounding. For example,
  // Cp = 72 requires about 22.92. The message repeats the same suggestion that the field hint
  // shows.
  if (Dd < Cp / K::PI - 1e-9)
    return E("心 4 方向偏直径太小", "至少要等于管直径 " + rq.fmt(Cp / K::PI) + "（建议 " +
                                        rq.fmt(Cp / K::PI + (Ch - Cp) / 2) +
                                        "），再小心加宽会算成负数。现在填的是 " + rq.fmt(Dd) + "。");
  if (!(seam >= 0)) return E(SEAM_NEGATIVE_TITLE, SEAM_NEGATIVE_MESSAGE);

  const int nhi = pagekit::countInt(nh);
  const K::Cold12Model m =
      K::applySeamAllowance(K::calcCold12({Cp, Ch, Dd, hi, ao, ai, nhi, a}), seam, rq.mmScale());
  return refuseNegativeHeights([&] {
    ComponentOutput o;
    const bool edge = mode == "edge";
    const ProfileLabels labels =
        edge ? edgeLabels("边高", 12) : heartLabels("心 2 分之一高", "心 2 分之一高", HN12);
    const double cutWidth = putVariantPage(o, m, "cold12", mode, Cp, seam, labels, rq);
    o.figName = edge ? "边展开" : "心页（整页）";
    // Two edge pages and nhi heart pages, so nh = 2 gives 4 sheets.
    o.cutPieces = std::vector<CutPiece>{variantPiece(m, "cold12", "edge", "边页", Cp, seam, 2),
                                        variantPiece(m, "cold12", "heart", "心页", Cp, seam, nhi)};

    o.key.push_back(len("中心r", "转弯内r + 心 4 方向偏直径 ÷ 2", rq, m.turnCenterR, false));
    o.key.push_back(len("转弯内r", "中心r − 保温后半径（由心内弧、外弧反推）", rq, m.turnInsideR, true));
    o.key.push_back(len("裁切横向宽", "净展开宽 + 两侧搭接", rq, cutWidth, true));
    o.key.push_back(len("边外高", "算出：与心半页接口吻合", rq, m.ho, true));
    o.key.push_back(len("心每半页外高", "", rq, m.N6, false));
    o.key.push_back(len("内半页内高", "", rq, m.O6, false));
    o.key.push_back(len("心 4 份位置长", "心加宽", rq, m.ext, false));
    o.key.push_back(len("边逐段增加长", "管周长 ÷ 12", rq, m.pitch, true));

    o.tables.push_back(heightTable("边高（7 站）", "边高", m.edge, rq));
    ResultTable hearts{"心 2 分之一高（9 站）", {"站", "心 2 分之一高"}, {}, std::nullopt};
    // Capped at the 9 named stations, even if the model holds more heights.
    for (size_t j = 0; j < m.heart.size() && j < HN12.size(); ++j)
      hearts.rows.push_back({Cell(HN12[j]), Cell(rq.fmt(m.heart[j]))});
    o.tables.push_back(hearts);
    putPositionTables(o, m.seqEdge, m.pitch, m.heartSeq, HN12, rq);

    o.tip = "尖内角保冷弯头：边为斜切直管（内高≈0、外高算出），心截面为跑道形。" + bold("已改正：") +
            "原表心第 7 站漏加口、边逐段增加长有重复值。";
    return o;
  });
}

// ---- e5 ---------------------------------------------------------------------------
Fields e5Fields(const std::string&, const Request& rq) {
  return {
      {"e5_Cp", "管周长", "", Default(92), ""},
      {"e5_ho", "边页外高", "", Default(11.7), ""},
      {"e5_hi", "边页内高", "", Default(0.1), ""},
      {"e5_ne", "边页数", "", Default(2), ""},
      {"e5_a", "口", "", Default(0.6), ""},
      {"e5_Cc", "中心页周长", "", Default(96), ""},
      {"e5_ao", "心外弧", "", Default(27), ""},
      {"e5_nh", "心页数", "", Default(3), ""},
      {"e5_ai", "心内弧", "", Default(0.001), ""},
      {"e5_he", "边页分向 2 分之一高", "接边心页靠边一半", Default(3.5), ""},
      {"e5_hc", "中心方向 2 分之高", "接边心页靠中心一半", Default(4.7), ""},
      seamField("e5_seam", rq),
  };
}

std::optional<Groups> e5Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"管与边页高度", {"e5_Cp", "e5_ho", "e5_hi"}},
                {"边页数、加口与搭接", {"e5_ne", "e5_a", "e5_seam"}},
                {"中心页尺寸", {"e5_Cc", "e5_ao", "e5_ai"}},
                {"心页数与两向半高", {"e5_nh", "e5_he", "e5_hc"}}};
}

ComponentOutput e5Run(const Request& rq) {
  const double Cp = rq.val("e5_Cp", 92), ho = rq.val("e5_ho", 11.7), hi = rq.val("e5_hi", 0.1);
  const double ne = rq.cnt("e5_ne", 2), a = rq.val("e5_a", 0.6), Cc = rq.val("e5_Cc", 96);
  const double ao = rq.val("e5_ao", 27), nh = rq.cnt("e5_nh", 3), ai = rq.val("e5_ai", 0.001);
  const double he = rq.val("e5_he", 3.5), hc = rq.val("e5_hc", 4.7);
  const double seam = rq.val("e5_seam", pagekit::mmDefault(rq, 25));
  const std::string mode = modeOfPage("e5", rq);

  // e5 has no finiteness check on the model. Only these inputs and the seam are validated before
  // calcCold16.
  if (!(Cp > 0 && Cc >= Cp && ne >= 1 && nh >= 1 && ao > 0))
    return E("尺寸对不上", "周长、心外弧要是正数，中心页周长不能小于管周长。");
  if (!(seam >= 0)) return E(SEAM_NEGATIVE_TITLE, SEAM_NEGATIVE_MESSAGE);

  const int nei = pagekit::countInt(ne), nhi = pagekit::countInt(nh);
  const K::Cold16Model m =
      K::applySeamAllowance(K::calcCold16({Cp, ho, hi, nei, a, Cc, ao, nhi, ai, he, hc}), seam, rq.mmScale());
  return refuseNegativeHeights([&] {
    ComponentOutput o;
    const bool link = mode == "link";
    const ProfileLabels labels = mode == "edge" ? edgeLabels("边页高", 16)
                                                : heartLabels(link ? "按接边 2 分之一高" : "中心高",
                                                              link ? "接中心 2 分之一高" : "中心高", HN16);
    const double cutWidth = putVariantPage(o, m, "cold16", mode, Cp, seam, labels, rq);
    o.figName = mode == "edge" ? "边页展开" : link ? "接边心页（上：靠边，下：靠中心）" : "中心页（整页）";
    // With one heart page, the page and its tables are still produced, but no cut pieces are set
    // and the error is reported instead.
    if (nhi < 2) {
      o.manufacturingError =
          "心页数为 1 时缺少同时连接两侧边页的完整下料图，请将心页数设为至少 2 再加入工作组";
    } else {
      // The number of edge pages comes from e5_ne rather than being fixed at 2. For example, ne =
      // 2 and nh = 3 give 2 + 2 + 1 sheets.
      std::vector<CutPiece> pieces = {variantPiece(m, "cold16", "edge", "边页", Cp, seam, nei),
                                      variantPiece(m, "cold16", "link", "接边心页", Cp, seam, 2)};
      if (nhi > 2) pieces.push_back(variantPiece(m, "cold16", "center", "中心页", Cp, seam, nhi - 2));
      o.cutPieces = pieces;
    }

    o.key.push_back(len("中心r", "转弯内r + 中心页偏直 ÷ 2", rq, m.turnCenterR, false));
    o.key.push_back(len("转弯内r", "中心r − 保温后半径（由心内弧、外弧反推）", rq, m.turnInsideR, true));
    o.key.push_back(len("裁切横向宽", "净展开宽 + 两侧搭接", rq, cutWidth, true));
    o.key.push_back(len("中心页偏直", "", rq, m.Dc, false));
    o.key.push_back(len("接边心加宽", "", rq, m.ext, false));
    o.key.push_back(len("16 份之一", "管周长 ÷ 16", rq, m.pitch, true));
    // The reference degrees are rounded to whole numbers.
    o.key.push_back(withUnit("参考边度数", "原表旁算", fmt(m.refEdgeDeg, 0), false, DEG));
    o.key.push_back(withUnit("参考心度数", "", fmt(m.refHeartDeg, 0), false, DEG));
    o.key.push_back(len("参考心外弧", "", rq, m.refArc, false));

    o.tables.push_back(heightTable("边页高（9 站）", "边页高", m.edge, rq));
    ResultTable hearts{
        "心页半页高（11 站）", {"站", "中心高", "按接边 2 分之一高", "接中心 2 分之一高"}, {}, std::nullopt};
    // center, linkEdge and linkCenter share the index j, which is bounded by center's size and by
    // the 11 station names.
    for (size_t j = 0; j < m.center.size() && j < HN16.size(); ++j)
      hearts.rows.push_back({Cell(HN16[j]), Cell(rq.fmt(m.center[j])), Cell(rq.fmt(m.linkEdge[j])),
                             Cell(rq.fmt(m.linkCenter[j]))});
    o.tables.push_back(hearts);
    putPositionTables(o, m.seqEdge, m.pitch, m.heartSeq, HN16, rq);

    o.tip = bold("待师傅确认：") + "原表边页高不加口、并除以边页数（12 份版是加口不除），暂按原表。";
    return o;
  });
}

}  // namespace

void addVariantElbowPages(PageRegistry& r) {
  PageBehaviour e3;
  // The comma operator chains these assignments. Only e3 gets hideModes and a hidden-mode
  // fallback, so e4 and e5 never hide a mode.
  e3.fields = e3Fields, e3.groups = e3Groups, e3.run = e3Run, e3.hideModes = e3HideModes,
  e3.hiddenFallback = "link";
  r.add("e3", e3);
  PageBehaviour e4;
  e4.fields = e4Fields, e4.groups = e4Groups, e4.run = e4Run;
  r.add("e4", e4);
  PageBehaviour e5;
  e5.fields = e5Fields, e5.groups = e5Groups, e5.run = e5Run;
  r.add("e5", e5);
}

}  // namespace sm::catalogue::elbow
