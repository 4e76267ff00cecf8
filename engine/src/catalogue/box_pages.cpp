// The valve box page v1: mode box (square top, round bottom: a half-ring band
// and a half end plate with its mirror) and mode fl (round flange box: a band
// and an end ring or disc cut in equal sectors). The lug box v4 and the
// square tube v5 register from their own files.
#include <cmath>

#include "box_page_parts.hpp"
#include "figure_format.hpp"
#include "page_helpers.hpp"
#include "page_table.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/box.hpp"

namespace sm::catalogue {
namespace {

namespace K = sm::kernel;
using pagekit::len;
using pagekit::withUnit;

// Fixed physical sizes, in millimetres.
constexpr double FLANGE_LAP_MM = 25, FOLD_MM = 7, BEVEL_MM = 11.3, GROOVE_MM = 12;

// The keys and defaults here match the rq.val defaults read in valveBoxRun. v1_meas is a text
// field that may be left empty.
Fields boxFields() {
  return {
      {"v1_C", "管周长", "必填", Default(100), ""},
      {"v1_tb", "阀门下加棉厚", "", Default(5), ""},
      {"v1_H", "管至盒顶高", "必填", Default(20), ""},
      {"v1_ts", "侧加棉厚", "", Default(5), ""},
      {"v1_a", "堵加口", "堵片四周折边", Default(0.7), ""},
      {"v1_Lb", "盒长", "顺管方向", Default(50), ""},
      {"v1_lap", "搭接", "带板两头、堵片分缝各加", Default(2.5), ""},
      {"v1_sk", "插口", "带板宽两边各加", Default(2.5), ""},
      {"v1_B", "角豁口长", "带板四角：搭接 × 这个长", Default(4.1), ""},
      {"v1_md", "标记豁口深", "V 形 · 对折弯线", Default(0.9), ""},
      {"v1_ma", "标记豁口角", "度", Default(10), ""},
      {"v1_meas", "实测插口片长", "可空：填了显示差值", Default(""), "txt"},
  };
}

// The lap default goes through mmDefault with FLANGE_LAP_MM. flangeRun reads v1_flap with the same
// expression, so the form and the run agree.
Fields flangeFields(const Request& rq) {
  return {
      {"v1_Cf", "法兰周长", "外圆", Default(100), ""},
      {"v1_t", "棉厚", "", Default(0), ""},
      {"v1_fn", "统一分份", "圆环 = 插口带板", Default(4), ""},
      {"v1_Ci", "内孔开孔周长", "0 = 整圆堵不挖孔", Default(80), ""},
      {"v1_fa", "外圆搬边加口", "0 = 外圈不开豁", Default(0.7), ""},
      {"v1_fia", "内圆搬边加口", "0 = 内圈不开豁", Default(0.7), ""},
      {"v1_fL", "长度", "顺管方向", Default(50), ""},
      {"v1_flap", "搭接", "圆环分缝 / 带板两头各加", Default(pagekit::mmDefault(rq, FLANGE_LAP_MM)), ""},
      {"v1_fsk", "插口", "带板宽两边各加", Default(2.5), ""},
      {"v1_fB", "角豁口长", "带板四角：搭接 × 这个长", Default(4.1), ""},
  };
}

// Only "fl" selects the flange fields. Every other mode gets the box fields, just as v1Run runs
// the box for any mode other than "fl".
Fields v1Fields(const std::string& mode, const Request& rq) {
  return mode == "fl" ? flangeFields(rq) : boxFields();
}

// Groups exist only for the "fl" and "box" modes. Any other mode gives nullopt, and the second
// argument is not used.
std::optional<Groups> v1Groups(const std::string& mode, const std::vector<std::string>&) {
  if (mode == "fl")
    return Groups{{"法兰与内孔", {"v1_Cf", "v1_Ci", "v1_t"}},
                  {"分份与搬边加口", {"v1_fn", "v1_fa", "v1_fia"}},
                  {"长度与搭接", {"v1_fL", "v1_flap"}},
                  {"插口与角豁口", {"v1_fsk", "v1_fB"}}};
  if (mode == "box")
    return Groups{{"管与保温尺寸", {"v1_C", "v1_tb", "v1_ts"}},
                  {"盒体与插口片长", {"v1_H", "v1_Lb", "v1_meas"}},
                  {"堵片、搭接与插口", {"v1_a", "v1_lap", "v1_sk"}},
                  {"角豁口与标记", {"v1_B", "v1_md", "v1_ma"}}};
  return std::nullopt;
}

std::string bandSize(const K::BandPlate& band, const Request& rq) {
  return rq.fmt(band.X) + " × " + rq.fmt(band.Y);
}

// Splits the layout's cut records: the closed outlines in order, then the open cuts.
struct CutSplit {
  K::Records closed, open;
};
// Records that are not cuts, such as bend lines, are dropped. A cut goes to closed when its c flag
// is set and to open otherwise, and each list keeps the layout's order.
CutSplit splitCuts(const K::Records& layout) {
  CutSplit s;
  for (const auto& r : layout)
    if (r.l == "cut") (r.c ? s.closed : s.open).push_back(r);
  return s;
}

// ---- mode fl ------------------------------------------------------------------------
struct FlangeIn {
  // Filled in this order by flangeRun, from v1_Cf through v1_fB.
  double C, t, n, Ci, a, ai, Lf, lap, sk, B;
};

// Half the angle of one share, in degrees to one decimal place. For example, n = 4 gives "45.0".
std::string halfSpan(double n) { return fmt(180 / n, 1); }

// The checks run in order and the first failure is returned. fold and bevel are the mm-based sizes
// that flangeRun also passes to flangeBoxParts, so what is checked is what gets built.
std::optional<ComponentOutput> flangeRefusal(const FlangeIn& in, const Request& rq, double fold,
                                             double bevel) {
  const double n = in.n, lap = in.lap;
  // The negated form also refuses NaN. A Ci of 0 is allowed and means a full disc with no hole.
  if (!(in.C > 0 && in.Ci >= 0 && in.t >= 0 && in.a >= 0 && in.ai >= 0 && n >= 2))
    return E("尺寸对不上",
             "法兰周长要是正数（内孔周长填 0 = 整圆堵不挖孔），份数至少 2，棉厚和加口不能为负。");
  if (auto e = tooMany(n, 120, "份数")) return e;
  if (!(in.Lf > 0 && lap >= 0 && in.sk >= 0 && in.B >= 0))
    return E("带板尺寸不对", "长度要是正数，搭接、插口、角豁口长不能为负。");
  // The band uses the same corner-notch rule as the box mode, with the flange length and socket
  // width.
  if (auto e = cornerNotchRefusal(in.B, lap, in.Lf, in.sk, rq)) return e;
  // With no hole, the inner allowance counts as 0. Every later check then treats the inner edge as
  // absent.
  const bool hole = in.Ci > 0;
  const double ai = hole ? in.ai : 0;
  // R includes the insulation. For example, C = 100 and t = 0 give R ≈ 15.92, and Ci = 80 gives r
  // ≈ 12.73.
  const double R = in.C / (2 * K::PI) + in.t, r = in.Ci / (2 * K::PI);
  if (!(r < R)) return E("内孔太大", "内孔半径 " + rq.fmt(r) + " 必须小于法兰外半径 " + rq.fmt(R) + "。");
  if (hole && !(ai < r)) return E("内圆搬边加口太大", "内圆搬边加口要小于内孔半径 " + rq.fmt(r) + "。");
  // A side is notched only when the lap is positive and that side's allowance is positive. The
  // inner side also needs a hole.
  const bool outerN = lap > 0 && in.a > 0, innerN = lap > 0 && hole && ai > 0;
  const double half = K::PI / n;
  // The arc end steps back by asin(lap / R), which must stay below the half-share angle π / n.
  // min(1, …) keeps asin defined when the lap exceeds the radius; the clamped value π/2 then
  // always refuses for n ≥ 2. Example: R = 15.92, lap = 2.5 and n = 4 give asin ≈ 0.158, which is
  // below 0.785, so the check passes.
  if (outerN && std::asin(std::min(1.0, lap / R)) >= half)
    return E("搭接太大", "搭接 " + rq.fmt(lap) + " 使外弧端后退超过该片半跨角（" + halfSpan(n) +
                             "°），请减小搭接或减少份数。");
  if (innerN && std::asin(std::min(1.0, lap / (r - ai))) >= half)
    return E("搭接太大", "搭接 " + rq.fmt(lap) + " 使弧端后退超过该片半跨角（" + halfSpan(n) +
                             "°），请减小搭接或减少份数。");
  // yO (and yI below) is where a line offset by the lap from the seam meets the outer (inner) cut
  // circle, measured from the centre. The max with 0 guards against a small negative from
  // rounding.
  const double yO = outerN ? std::sqrt(std::max(0.0, R * R - lap * lap)) : 0;
  const double yI = innerN ? std::sqrt(std::max(0.0, (r - ai) * (r - ai) - lap * lap)) : 0;
  // The notch on each side takes up fold + bevel along the seam. An unnotched outer edge keeps its
  // full R, an unnotched inner edge keeps r − ai, and a disc has no inner edge (0).
  const double outerLand = outerN ? yO - fold - bevel : R;
  const double innerLand = !hole ? 0 : innerN ? yI + fold + bevel : r - ai;
  // tan(half) times the distance along the seam is the half-width of the share at that point. The
  // lap must fit inside it, and the 1e-9 slack lets an exact fit pass.
  if (outerN && std::tan(half) * (yO - fold) + 1e-9 < lap)
    return E("圆环料宽不足", "搭接 " + rq.fmt(lap) + " 使外圈直剪搬边越过该片分角中线（" + halfSpan(n) +
                                 "° 半跨角），请减小搭接或减少份数。");
  if (innerN && std::tan(half) * (yI + fold) + 1e-9 < lap)
    return E("圆环料宽不足", "搭接 " + rq.fmt(lap) + " 使内圈直剪搬边越过该片分角中线（" + halfSpan(n) +
                                 "° 半跨角），请减小搭接或减少份数。");
  // The land left between the two notched ends must be positive, or the bevels of the two sides
  // would join along the seam.
  if ((outerN || innerN) && !(outerLand > innerLand))
    return E("圆环料宽不足", "径向料宽要能放下开豁端的直剪搬边 " + rq.fmt(fold) + " + 斜切 " + rq.fmt(bevel) +
                                 "，并给分缝中段留出贴合边，否则坡口会在分缝上连起来。");
  return std::nullopt;
}

// outerN and innerN must be computed as flangeRun computes them, or the tip would describe a
// different seam from the one that is cut.
std::string flangeTip(const FlangeIn& in, bool outerN, bool innerN, double fold, double bevel,
                      const Request& rq) {
  const bool hole = in.Ci > 0, both = outerN && innerN;
  const double ai = hole ? in.ai : 0, lap = in.lap;
  const std::string face = hole ? "圆环端面" : "圆堵面";
  std::string s;
  if (outerN || innerN) {
    s += face + "分缝按师傅样式开豁（2026-10-12" +
         (both     ? "，双面坡口"
          : outerN ? "，仅外圈（内圆搬边加口为 0，内圈平口）"
                   : "，仅内圈（外圆搬边加口为 0，外圈平口）") +
         "）：" + "开豁端弧端贴分缝退搭接 " + rq.fmt(lap) + "，先直剪 " + rq.fmt(fold) + "，再以 " +
         rq.fmt(lap) + " × " + rq.fmt(bevel) + " 斜切到分缝线上，" +
         (both ? "外弧端成外坡口（焊外面），内弧端同构镜像成内侧坡口（焊里面）"
          : outerN ? "外弧端成外坡口（焊外面）"
                   : "内弧端成内坡口（焊里面）") +
         "，两片端面在分缝中段相贴；角上余料剪掉不要，外侧随板材骨架、内侧随内孔废料落下。";
  } else {
    s += face + "分缝平口对接、不开豁（" +
         (lap > 0 ? "外圆 / 内圆搬边加口为 0，填有效数值即恢复开豁" : "搭接为 0") + "）。";
  }
  if (!hole) s += "内孔周长填 0：圆堵面为整圆，不作挖孔、内圆翻边与内圈开豁，其余照常计算。";
  // The corner notch is B straight plus lap × BEVEL_SLOPE on the bevel. This is the same sum that
  // cornerNotchRefusal limits.
  s += "插口带板两头各加搭接 " + rq.fmt(lap) + "、宽两边各加插口 " + rq.fmt(in.sk) + "；四个角开「净线竖切 " +
       rq.fmt(in.B) + " + 斜切 " + rq.fmt(lap * K::BEVEL_SLOPE) + "」对口坡口豁口。";
  s += std::string(hole ? "圆环" : "圆堵面") + "与插口带板统一分 " + plain(in.n) +
       " 份；带板每份净长 = 加棉后周长 ÷ 份数。外圆向外加 " + rq.fmt(in.a) +
       (hole ? "，内孔向里减 " + rq.fmt(ai) + " 作翻边加口。"
             : std::string("；内圆搬边加口只对有内孔的堵面生效。"));
  s += "图中各一份，共下带板 " + plain(in.n) + " 张、两端" + (hole ? "圆环" : "圆堵") + " " +
       plain(2 * in.n) + " 片。";
  return s;
}

// The hole, ai, outerN and innerN values below repeat the formulas of flangeRefusal. If one side
// changes, the other must change too.
ComponentOutput flangeRun(const Request& rq) {
  const FlangeIn in{rq.val("v1_Cf", 100),  rq.val("v1_t", 0),
                    rq.cnt("v1_fn", 4),    rq.val("v1_Ci", 80),
                    rq.val("v1_fa", 0.7),  rq.val("v1_fia", 0.7),
                    rq.val("v1_fL", 50),   rq.val("v1_flap", pagekit::mmDefault(rq, FLANGE_LAP_MM)),
                    rq.val("v1_fsk", 2.5), rq.val("v1_fB", 4.1)};
  const double fold = pagekit::mmDefault(rq, FOLD_MM), bevel = pagekit::mmDefault(rq, BEVEL_MM);
  if (auto e = flangeRefusal(in, rq, fold, bevel)) return *e;
  const bool hole = in.Ci > 0;
  const double ai = hole ? in.ai : 0;
  const bool outerN = in.lap > 0 && in.a > 0, innerN = in.lap > 0 && hole && ai > 0;
  // countInt turns the checked count (2 to 120) into the int the kernel takes.
  const int n = pagekit::countInt(in.n);

  const K::FlangeBoxParts parts =
      K::flangeBoxParts({in.C, in.Ci, in.t, in.a, ai, n, in.Lf, in.lap, in.sk, in.B, fold, bevel});
  ComponentOutput o;
  o.solid = 1;
  // The full layout is kept as the nesting geometry. cutGeo is the same layout with its bend lines
  // removed.
  o.nestingGeo = K::boxPlatesFlatGeometry(parts.band, parts.plate, K::PlateLayoutOptions{in.lap, in.sk, {}});
  o.cutGeo = cutRecordsOf(*o.nestingGeo);
  const K::Records& cuts = *o.cutGeo;
  std::vector<CutPiece> pieces;
  // The first cut record is the band and the rest make up one end sector. There are n bands and 2n
  // sectors, because the flange has two ends. With no cuts, no pieces are listed.
  if (!cuts.empty()) {
    pieces.push_back({"band", "插口带板单份", {cuts.front()}, n});
    pieces.push_back(
        {"flange", hole ? "圆环端面单份" : "圆堵面单份", K::Records(cuts.begin() + 1, cuts.end()), 2 * n});
  }
  o.cutPieces = pieces;
  o.fig = "valve1Fl";
  o.figName = std::string("插口带板 + ") + (hole ? "圆环端面" : "圆堵面") + "单份";
  {
    namespace fig = sm::drawing::fig;
    fig::BoxPlatesOpt fo;
    fo.band = parts.band;
    fo.plate = K::endPlateOf(parts.plate);
    fo.lap = in.lap, fo.sk = in.sk, fo.B = in.B;
    // A hole adds the inner net outline beside the outer one.
    fo.plateNets = {parts.plate.netOuter};
    if (hole) fo.plateNets.push_back(parts.plate.netInner);
    fo.bandName = "插口带板（单份）";
    fo.plateName = hole ? "圆环端面（单份）" : "圆堵面（单份）";
    fo.bandRows = {{"带板长", rq.fmt(parts.band.X)}, {"带板宽", rq.fmt(parts.band.Y)}, {"角豁口", "搭接 × " + rq.fmt(in.B)}};
    fo.plateRows = {{"外圆切割半径", rq.fmt(parts.plate.rO)}};
    if (hole)
      fo.plateRows.push_back({"内孔切割半径", rq.fmt(parts.plate.rI)});
    else
      fo.plateRows.push_back({"端面", "整圆堵 · 不挖孔 · 无内圈开豁"});
    fo.plateRows.push_back({"圆环份角", fmt(360 / in.n, 1) + "°"});
    if (outerN || innerN) {
      fo.plateRows.push_back({"圆环分缝搭接", rq.fmt(in.lap) + " · 两侧"});
      fo.plateRows.push_back({"分缝坡口（搭接×斜切）", rq.fmt(in.lap) + " × " + rq.fmt(bevel) + " · " +
                                                         (outerN && innerN ? "双面（外 / 内圈侧）"
                                                          : outerN         ? "外圈单侧（内圈平口）"
                                                                           : "内圈单侧（外圈平口）")});
    }
    fo.plateRows.push_back({"径向料宽", rq.fmt(parts.sector.radialW)});
    fo.bandCount = "插口带板 " + plain(n) + " 张（整圈统一分份）";
    fo.plateCount = std::string(hole ? "圆环端面 " : "圆堵面 ") + plain(2 * n) + " 片（每端 " + plain(n) + " 份）";
    fo.sector = fig::RingSector{parts.sector.chord, parts.sector.radialW, parts.plate.rI, parts.plate.rO};
    o.draw = [fo, f = sm::catalogue::pageFmt(rq)] { return fig::boxPlates(fo, f); };
  }
  sm::drawing::ValveBoxOpt mesh;
  mesh.R = parts.m.r, mesh.L = in.Lf, mesh.innerR = parts.ri, mesh.a = in.a, mesh.partDivisionCount = n;
  mesh.X = parts.band.X, mesh.lap = in.lap, mesh.sk = in.sk;
  o.roll = [mesh](double tau, double yaw, double el) {
    return sm::drawing::solid(sm::drawing::valveBoxMesh(mesh, tau), {yaw, el});
  };

  // This repeats the radius formulas of flangeRefusal for the key rows.
  const double R = in.C / (2 * K::PI) + in.t, r = in.Ci / (2 * K::PI);
  o.key.push_back(len("外圆加棉半径", "", rq, R, true));
  o.key.push_back(len("外圆切割半径", "外圆半径 + 搬边加口", rq, parts.plate.rO, true));
  if (hole) {
    o.key.push_back(len("内孔半径", "内孔周长 ÷ 2π", rq, r, true));
    o.key.push_back(len("内孔切割半径", "内孔半径 − 内圆搬边加口", rq, parts.plate.rI, true));
  } else {
    o.key.push_back(withUnit("端面形式", "内孔周长 0：整圆堵，不作挖孔与内圈开豁", "", true, NU));
  }
  o.key.push_back(withUnit("每份角度", "360° ÷ " + plain(in.n), fmt(360 / in.n, 1), false, DEG));
  if (outerN || innerN) o.key.push_back(len("圆环分缝搭接", "每个分缝两侧", rq, in.lap, true));
  o.key.push_back(len("径向料宽",
                      hole ? "外圆切割半径 − 内孔切割半径，即下料料宽" : "外圆切割半径到圆心，即下料料宽", rq,
                      parts.sector.radialW, true));
  o.key.push_back(len("外弧弦长", "含两侧等宽搭接的横向总跨度", rq, parts.sector.chord, true));
  o.key.push_back({"插口带板", "长 × 宽（含搭接、插口）", bandSize(parts.band, rq), true, std::nullopt});
  o.tip = flangeTip(in, outerN, innerN, fold, bevel, rq);
  return o;
}

// ---- mode box -----------------------------------------------------------------------
ComponentOutput valveBoxRun(const Request& rq) {
  const double C = rq.val("v1_C", 100), tb = rq.val("v1_tb", 5), H = rq.val("v1_H", 20),
               ts = rq.val("v1_ts", 5);
  const double a = rq.val("v1_a", 0.7), Lb = rq.val("v1_Lb", 50), lap = rq.val("v1_lap", 2.5);
  const double sk = rq.val("v1_sk", 2.5), B = rq.val("v1_B", 4.1), md = rq.val("v1_md", 0.9),
               ma = rq.val("v1_ma", 10);
  // Auto mode picks the auto band and passes the mark-notch depth md to the kernel. Manual mode
  // gets the manual band and a depth of 0.
  const bool plasma = rq.isAuto();

  if (!(C > 0 && H >= 0 && tb >= 0 && ts >= 0 && a >= 0))
    return E("尺寸对不上", "管周长要是正数，棉厚和加口不能为负。");
  // The notch angle must lie strictly between 0 and 90 degrees. 0 and 90 themselves are refused,
  // as is NaN.
  if (!(Lb > 0 && lap >= 0 && sk >= 0 && B >= 0 && md >= 0 && ma > 0 && ma < 90))
    return E("带板尺寸不对", "盒长要是正数；搭接、插口、角豁口长、豁口深不能为负；豁口角在 0 ~ 90° 之间。");
  if (auto e = cornerNotchRefusal(B, lap, Lb, sk, rq)) return *e;
  const K::ValveSqModel box = K::calcValveSq({C, tb, H, ts, a});
  const double w0 = box.capR;
  // If the lower circle's tangent point yc lies above the box top, the box body cannot be formed.
  // The message suggests how far to reduce the side insulation.
  if (box.top < box.yc)
    return E("侧加棉太厚", "当前侧加棉使下圆切点高于盒顶，盒身无法成形。请将侧加棉减至 " +
                               rq.fmt(box.capH - box.D / 2) + " 以下，或增加管至顶高。");
  // Trimming the top corner in one cut needs a half-width of at least twice the allowance, and a
  // circle-to-corner height of at least the allowance.
  if (2 * a > w0 || a > box.top - box.yc)
    return E("堵片加口过大", "顶角一次斜剪需要净半宽至少为加口的两倍，圆至角高不能小于加口。");
  const double groove = pagekit::mmDefault(rq, GROOVE_MM);
  // Two grooves, one at the top and one at the bottom, must fit inside the seam height top + w0 −
  // yc, with equality refused.
  if (2 * groove >= box.top + w0 - box.yc)
    return E("坡口太长", "缝边高度不足以开上下两处对口坡口（各需 " + rq.fmt(groove) + "），请调整尺寸。");

  const K::ValveBoxParts parts = K::valveBoxParts({box, a, Lb, lap, sk, B, plasma ? md : 0, ma, groove});
  const K::BandPlate& band = plasma ? parts.bandAuto : parts.bandManual;
  ComponentOutput o;
  o.solid = 1;
  o.nestingGeo = K::boxPlatesFlatGeometry(band, parts.plate, K::PlateLayoutOptions{lap, sk, {w0}});
  o.cutGeo = cutRecordsOf(*o.nestingGeo);
  const CutSplit split = splitCuts(*o.nestingGeo);
  std::vector<CutPiece> pieces;
  // A third closed outline is the mirrored plate. With it, the plate and its mirror are each cut
  // twice. Without it, the one plate outline is cut four times. Either way there are four half
  // plates, and the open cuts travel with the plate piece.
  const bool mirror = split.closed.size() > 2;
  if (split.closed.size() >= 2) {
    K::Records plate = {split.closed[1]};
    plate.insert(plate.end(), split.open.begin(), split.open.end());
    pieces.push_back({"band", "插口带板半圈", {split.closed[0]}, 2});
    pieces.push_back({"plate", "堵片半片", plate, mirror ? 2 : 4});
    if (mirror) pieces.push_back({"plate-mirror", "镜像堵片半片", {split.closed[2]}, 2});
  }
  o.cutPieces = pieces;
  o.fig = "valve1";
  o.figName = "插口带板 + 堵片";
  {
    namespace fig = sm::drawing::fig;
    fig::BoxPlatesOpt fo;
    fo.band = band;
    fo.plate = K::endPlateOf(parts.plate);
    fo.lap = lap, fo.sk = sk, fo.B = B;
    // The fold sits at w0 and the start of the arc at arc2.
    fo.bends = {{w0, "折：盒顶角", false}, {parts.arc2, "起弧：下圆切点", true}};
    fo.plateNet = parts.net;
    fo.bandName = "插口带板（半圈）";
    fo.plateName = "堵片（半片）";
    fo.plateHName = "堵片高";
    fo.bandRows = {{"带板长", rq.fmt(band.X)},
                   {"带板宽", rq.fmt(band.Y)},
                   {"折弯位置", rq.fmt(w0)},
                   {"起弧位置", rq.fmt(box.quarter)},
                   {"角豁口", "净线竖切 " + rq.fmt(B) + " + 斜切 " + rq.fmt(lap * K::BEVEL_SLOPE)}};
    fo.plateRows = {{"堵片高（含加口）", rq.fmt(parts.pb.h)},
                    {"半宽（含加口）", rq.fmt(w0 + a)},
                    {"堵加口", rq.fmt(a)},
                    {"分缝搭接", rq.fmt(lap)},
                    {"对口坡口（宽 × 长）", rq.fmt(lap) + " × " + rq.fmt(groove) + " · 上下统一"}};
    fo.bandCount = "插口带板 2 张（左右两个半圈）";
    fo.plateCount = "堵片半片 4 张（两端各 2，左右对称）";
    o.draw = [fo, f = sm::catalogue::pageFmt(rq)] { return fig::boxPlates(fo, f); };
  }
  sm::drawing::ValveBoxOpt mesh;
  mesh.R = w0, mesh.L = Lb, mesh.top = box.top, mesh.yc = box.yc, mesh.a = a;
  mesh.X = band.X, mesh.lap = lap, mesh.sk = sk;
  o.roll = [mesh](double tau, double yaw, double el) {
    return sm::drawing::solid(sm::drawing::valveBoxMesh(mesh, tau), {yaw, el});
  };

  o.key.push_back(len("堵不加口上下高", "", rq, box.capH, false));
  o.key.push_back(len("堵加口上下高", "", rq, box.capHa, true));
  o.key.push_back(len("堵不加口半径", "", rq, w0, false));
  o.key.push_back(len("堵加口半径", "", rq, box.capRa, true));
  o.key.push_back(len("角至园高", "方角到圆心线", rq, box.corner, true));
  o.key.push_back(len("园 4 份之一长", "", rq, box.quarter, true));
  o.key.push_back(len("插口片总长", "半圈带板（净）", rq, box.band, true));
  o.key.push_back({"插口带板", "长 × 宽（含搭接、插口）", bandSize(band, rq), true, std::nullopt});
  o.key.push_back(len("折弯豁口", "从这头（堵片分缝那端）量 = 堵不加口半径", rq, w0, true));
  o.key.push_back(len("起弧豁口", "从另一头量 = 园 4 份之一长", rq, box.quarter, true));
  // An empty or unparsable measurement adds no row. Otherwise the row shows the measured value
  // minus the computed band length, so a positive number means the measured piece is longer.
  const std::string* meas = rq.stored("v1_meas");
  if (meas)
    if (auto m = parseNumber(*meas))
      o.key.push_back(len("与实测差", "实测 − 计算", rq, *m - box.band, false));

  o.tip = "作者说明：管周长与管至顶高必填，注意下加棉与侧加棉不要填错。" + std::string(BR) +
          bold("插口带板") + "：插口片总长两头各加搭接 " + rq.fmt(lap) + "，宽 = 盒长两边各加插口 " +
          rq.fmt(sk) + "；四个角开角豁口——净线处竖切满 " + rq.fmt(B) + "，再以 搭接 " + rq.fmt(lap) +
          " × 斜切 " + rq.fmt(lap * K::BEVEL_SLOPE) + "（对口坡口）收到搭接外沿，角上余料剪掉不要。";
  // Only the auto tip gives the V-notch depth and angle. The manual tip gives the measuring points
  // for the lines to draw.
  if (plasma)
    o.tip += "从这头量出堵不加口半径 " + rq.fmt(w0) + " 剪 " + rq.fmt(md) + " 深 " + fmt(ma, 0) +
             "° V 形豁口（盒顶角折弯）；第二个从" + bold("另一头") + "量园 4 份之一长 " +
             rq.fmt(box.quarter) + " 剪（下圆起弧）。";
  else
    o.tip += "手工图：从这头量出堵不加口半径画折弯线；起弧线从另一头量园 4 份之一长。";
  o.tip += std::string(BR) +
           "起弧点改从另一头按弧长量（2026-09-23）：下加棉与侧加棉不相等时，从这头量「角至园高」会差 " +
           rq.fmt(std::fabs(tb - ts)) + "，按弧长量不受影响。";
  o.tip += std::string(BR) + bold("堵片") +
           "：堵不加口上下高 − 不加口圆半径 = 半径圆至角高；分缝两端按 ZOV 样式开豁、上下结构统一——外沿以 " +
           rq.fmt(a) + " × " + rq.fmt(a) + " 方阶交于分缝线（下端起弧方阶同理），缝边向内斜切 " +
           rq.fmt(lap) + " × " + rq.fmt(groove) +
           " 形成对口坡口，左右两片对合即成焊接坡口，折弯成型后接缝平齐贴合；分缝不再另加直口搬边。盒顶角沿加"
           "口前的实际角点一次贴合剪除，另一堵片镜像处理。";
  return o;
}

// Looks up v1's mode from the request values. Anything other than "fl" runs the box mode.
ComponentOutput v1Run(const Request& rq) {
  return modeOf(*findPage("v1"), rq.vals) == "fl" ? flangeRun(rq) : valveBoxRun(rq);
}

}  // namespace

std::optional<ComponentOutput> cornerNotchRefusal(double B, double lap, double length, double sk,
                                                  const Request& rq) {
  // The notch is B plus lap × BEVEL_SLOPE and must stay below half the band width, length + 2sk.
  // With the defaults Lb = 50 and sk = 2.5, that half-width is 27.5. Equality is refused.
  if (B + lap * K::BEVEL_SLOPE < (length + 2 * sk) / 2) return std::nullopt;
  return E("角豁口太长", "角豁口长 " + rq.fmt(B) + " 加斜切 " + rq.fmt(lap * K::BEVEL_SLOPE) +
                             " 超过了带板宽的一半，两头的豁口会连上。");
}

// v1 gets its fields, groups and run callbacks, and the v4 and v5 pages then register themselves
// into the same registry.
void addBoxPages(PageRegistry& r) {
  PageBehaviour v1;
  v1.fields = v1Fields, v1.groups = v1Groups, v1.run = v1Run;
  r.add("v1", v1);
  addLugBoxPage(r);
  addTubeSheetPage(r);
}

}  // namespace sm::catalogue
