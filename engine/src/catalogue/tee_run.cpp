// Run steps of the tee pages.
#include <cmath>

#include "figure_format.hpp"
#include "page_helpers.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/tee.hpp"
#include "tee_pages.hpp"

namespace sm::catalogue::tee {
namespace {

namespace K = sm::kernel;

// Division count named in the t2 pitch text.
constexpr int UNI_PARTS = 16;
// Part count passed to the flat-geometry step of the t3 miter piece.
constexpr int MITER_PARTS = 12;
// Display names of the seven miter stations, index 0 being the shortest generator.
constexpr const char* MITER_NAMES[] = {"斜一", "斜二", "斜三", "斜四", "斜五", "斜六", "斜七"};

// The tee length and the lap, checked alike by t1 and t2.
std::optional<ComponentOutput> checkLengthAndLap(const Request& rq, double L, double lap, double Cb) {
  // `!(L > 0)` rejects zero and negative lengths. The lap must lie in [0, Cb/4), e.g. a branch
  // circumference of 200 allows a lap below 50.
  if (!(L > 0))
    return E("支管三通长不对", "从最低处（窝里）量起的三通长要大于 0（现在是 " + rq.fmt(L) + "）。");
  if (lap < 0 || !(lap < Cb / 4))
    return E("环缝搭节不对", "搭节不能为负，也不能超过支管周长的四分之一（现在是 " + rq.fmt(lap) + "）。");
  return std::nullopt;
}

// Stations are shown from 1, so index 0 is "1".
std::string stationNumber(int j) { return plain(j + 1); }

// The station with the largest cut-off: the crotch, the piece's lowest point.
// An eccentric branch nearer the centre than its own radius reaches deepest
// before the last station, so the last one is not always it.
int deepestStation(const K::TeeModel& model) {
  int best = 0;
  for (int j = 1; j < static_cast<int>(model.st.size()); ++j)
    if (model.st[j].h >= model.st[best].h) best = j;
  return best;
}

// List, tables, outline and cut piece of a tee branch.
void addBranch(ComponentOutput& out, const Request& rq, const K::TeeModel& model, const K::TeePiece& piece,
               const std::function<std::string(int)>& label, const std::string& pieceLabel,
               const std::string& figPieceName) {
  ResultTable heights{"剪下值与三通下料高", {"站", "角度", "剪下值", "三通下料高"}, {}, std::nullopt};
  // Each piece station adds both a list entry and a row of the heights table.
  for (size_t j = 0; j < piece.st.size(); ++j) {
    const auto& s = piece.st[j];
    const int jj = static_cast<int>(j);
    out.list.push_back(
        {label(jj), fmt(s.deg, 1) + "° · 剪下值 " + rq.fmt(s.cut), rq.fmt(s.ht), std::nullopt});
    heights.rows.push_back(
        {Cell(jj + 1), Cell(fmt(s.deg, 1) + "°"), Cell(rq.fmt(s.cut)), Cell(rq.fmt(s.ht))});
  }
  out.tables = {heights,
                posTable(model.seq, model.pitch, stationNumber, [&](double v) { return rq.fmt(v); })};
  // The divisions passed are the seq entries less one.
  const K::TeePieceFlat flat = K::teePieceFlatGeometry(piece, static_cast<int>(model.seq.size()) - 1);
  out.solid = 1;
  out.cutGeo = flat.cutGeo;
  out.cutPieces = std::vector<CutPiece>{{"branch", pieceLabel, flat.cutGeo, std::nullopt}};
  out.fig = "teePiece";
  out.figName = "支管三通下料 · 含剪下值";
  sm::drawing::fig::TeePieceOpt o{piece, model.seq, model.pitch, label, true, figPieceName, "三通长", "下料高",
                                  flat, sm::catalogue::pageFmt(rq)};
  // The captured options are copied into the lambda, so drawing can run after this call returns.
  out.draw = [o] { return sm::drawing::fig::teePiece(o); };
  // The surface is computed once here, and piece, surface and flat x positions are captured by
  // value; each call only passes the roll and view angles on.
  out.roll = [piece, surf = K::teeSurf(model.kind, model, piece), xs = flat.xs](double tau, double yaw, double el) {
    return sm::drawing::teeSolid(piece, surf, xs, tau, {yaw, el});
  };
}

std::string lapTip(const Request& rq, double lap) {
  // Starts with a line break, so it is appended after the mode-specific tip.
  return std::string(BR) + "剪完剩下的就是三通：从最低处（窝里）量起为" + bold("支管三通长") +
         "，各站三通下料高 = 三通长 + 剪下值最大 − 该站剪下值（料单里的数）。" + bold("环缝搭节") +
         "加在展开条两头各 " + rq.fmt(lap) + "，按管子另一头的曲线延续，卷圆后正好压住。";
}

}  // namespace

ComponentOutput runT1(const Request& rq) {
  // The eccentric case is taken from the stored t1_mode value; a missing key means concentric. The
  // prefix picks the id family for Cm, Cb and n, while e, L and lap use fixed ids.
  const bool ecc = rq.vals.count("t1_mode") && rq.vals.at("t1_mode") == "ecc";
  const std::string p = ecc ? "t1e_" : "t1_";
  const double Cm = rq.val(p + "Cm", ecc ? 1509.5 : 450), Cb = rq.val(p + "Cb", ecc ? 87 : 200),
               nv = rq.val(p + "n", ecc ? 16 : 12), e = rq.val("t1e_e", 97), L = rq.val("t1_L", 50),
               lap = rq.val("t1_lap", 2.5);
  if (!(Cm > 0 && Cb > 0)) return E("尺寸对不上", "主管、支管周长都要是正数。");
  // Equal circumferences pass, which is how an equal tee is entered.
  if (Cb > Cm) return E("支管比主管粗", "支管周长不能大于主管周长。");
  if (auto err = checkLengthAndLap(rq, L, lap, Cb)) return *err;
  // Radii from circumferences, e.g. Cm 450 gives R ≈ 71.62 and Cb 200 gives r ≈ 31.83.
  const double R = Cm / (2 * K::PI), r = Cb / (2 * K::PI);
  // The offset may run from 0 up to R − r; with the eccentric defaults R ≈ 240.24 and r ≈ 13.85,
  // so 97 lies within 0 to 226.39. The 1e-9 slack lets an offset equal to R − r pass despite
  // rounding.
  if (ecc && (e < 0 || e > R - r + 1e-9))
    return E("外偏距超范围",
             "外偏距要在 0 ~ " + rq.fmt(R - r) + " 之间（" + rq.fmt(R - r) +
                 " = 同心，0 = 支管外壁与主管最外侧齐平）。再大就不成三通了，请核对主管周长与偏距是否填错。");
  // Only the offered part counts: others would skip the quarter stations.
  if (!pagekit::oneOf(nv, {12, 16, 24})) return E("尺寸对不上", "份数只能选 12、16、24。");
  // nv is exactly 12, 16 or 24 here, so the cast loses nothing.
  const int n = static_cast<int>(nv);
  const K::TeeModel model = K::calcTee({Cm, Cb, n, ecc ? std::optional<double>(e) : std::nullopt});
  const K::TeePiece piece = K::teePiece(model, {Cb, L, lap});
  // For an eccentric branch the deepest station need not be the last, so the key reports `deep`
  // while the labels name `last` as the inside.
  const int last = static_cast<int>(model.st.size()) - 1, deep = deepestStation(model);
  auto label = [=](int j) {
    std::string s = "站 " + plain(j + 1);
    // `last / 2` rounds down to the middle station.
    if (ecc) return s + (j == 0 ? " 外或脊背" : j == last ? " 内或窝里" : j == last / 2 ? " 侧或接头处" : "");
    return s + (j == 0 ? " 侧面（剪下 0）" : j == last ? " 窝里（正前后）" : "");
  };

  ComponentOutput out;
  // Sheet width is the branch circumference plus a lap at each end, e.g. 200 + 2 × 2.5 = 205.
  out.key = {{"支管三通长", "从最低处（窝里）量起", rq.fmt(L), true, {}},
             {"原料高", "三通长 + 剪下值最大", rq.fmt(piece.sheetH), true, {}},
             {"下料宽", "支管周长 + 两头环缝搭节", rq.fmt(Cb + 2 * lap), true, {}},
             {"剪下值最大", "站 " + plain(deep + 1) + "（窝里）", rq.fmt(model.st[deep].h), false, {}},
             {"份距", "支管周长 ÷ " + plain(n), rq.fmt(model.pitch), true, {}}};
  if (ecc)
    out.key.push_back({"偏心距", "支管轴线偏离主管轴线（算出，不能填写）", rq.fmt(model.F), false, {}});
  out.key.push_back({"主管直径 / 支管直径", "", rq.fmt(2 * R) + " / " + rq.fmt(2 * r), false, {}});
  addBranch(out, rq, model, piece, label, "支管三通", "支管三通（下料件）");
  out.tip =
      (ecc ? bold("注意剪下值") + "照旧：从原料上沿按站剪掉。偏心距 = 主管半径 −（外偏距 + 支管半径）。"
           : "剪下值照旧：从原料上沿按站剪掉，侧面为 0。" + bold("等径三通") + "把两个周长填成一样即可。") +
      lapTip(rq, lap);
  return out;
}

ComponentOutput runT2(const Request& rq) {
  const double Cm = rq.val("t2_Cm", 450), Cb = rq.val("t2_Cb", 200), sp = rq.val("t2_sp", 65.66),
               cr = rq.val("t2_cr", 0), d = rq.val("t2_d", 50), L = rq.val("t2_L", 50),
               lap = rq.val("t2_lap", 2.5);
  if (!(Cm > 0 && Cb > 0 && d > 0)) return E("尺寸对不上", "周长和铁直径都要是正数。");
  if (Cb > Cm) return E("支管比主管粗", "支管棉周长不能大于主管棉周长。");
  // Height difference between ridge and crotch; the defaults give 65.66 − 0 = 65.66.
  const double rise = std::fabs(sp - cr);
  // Rejects a rise above twenty pipe diameters: d = 50 allows a rise up to 1000.
  if (20 * d < rise)
    return E("铁直径太小", "脊高与窝高相差 " + rq.fmt(rise) + "，要用直径 " + rq.fmt(d) +
                               " 的管子去量——量不出来。铁直径应该是量高时垫的那根管子的直径。");
  if (auto err = checkLengthAndLap(rq, L, lap, Cb)) return *err;
  const K::TeeModel model = K::calcTeeUni({Cm, Cb, sp, cr, d});
  const K::TeePiece piece = K::teePiece(model, {Cb, L, lap});
  // Angle in degrees from the pipe diameter and the rise: equal values give 45°, the defaults 50
  // and 65.66 give about 37.3°.
  const double angle = std::atan2(d, rise) / K::RAD;
  auto label = [](int j) {
    // Indices 8 and 4 are named the crotch and the joint, and the key below reads station index 8
    // the same way.
    return "站 " + plain(j + 1) + (j == 0 ? " 外或脊上" : j == 8 ? " 内或窝里" : j == 4 ? " 接头处" : "");
  };

  ComponentOutput out;
  out.key = {{"支管三通长", "从最低处（窝里）量起", rq.fmt(L), true, {}},
             {"原料高", "三通长 + 剪下值最大 − 最小", rq.fmt(piece.sheetH), true, {}},
             {"下料宽", "支管棉周长 + 两头环缝搭节", rq.fmt(piece.W), true, {}},
             {"设三通长度", "棉直径跨度上的轴向高差", rq.fmt(model.T), false, {}},
             {"份距", "支管棉周长 ÷ " + plain(UNI_PARTS), rq.fmt(model.pitch), true, {}},
             {"窝里剪下值", "站 9", rq.fmt(model.st.at(8).h), false, {}},
             {"三通角度（参考）", "支管与主管夹角", fmt(angle, 1), false, DEG}};
  addBranch(out, rq, model, piece, label, "万能三通支管", "万能三通支管（下料件）");
  out.tip = bold("注意剪下值") +
            "照旧：各站从原料上沿剪掉的长度。剪完剩下的就是三通：从最低处（窝里）量起为" +
            bold("支管三通长") + "，" + "各站三通下料高 = 三通长 + 剪下值最大 − 该站剪下值；展开条两头各加" +
            bold("环缝搭节") + " " + rq.fmt(lap) + "。";
  // The extra note appears only when some cut value is negative beyond rounding.
  if (piece.cMin < -1e-9)
    out.tip +=
        std::string(BR) + "本例有负的剪下值（角度小、侧面比脊背还低），原料上沿按最低那站算，图上已含。";
  out.tip += std::string(BR) +
             "用法：铁外或脊背高填支管直径为 45 度三通，半径为 60 "
             "度三通，铁内或窝里这时默认为零。不知三通多少度时量支管铁管脊高和窝里高，把铁管直径填上；如知道"
             "多少度直接填棉直径就行了。";
  return out;
}

ComponentOutput runT3(const Request& rq) {
  const double C = rq.val("t3_C", 80), H = rq.val("t3_H", 19), L = rq.val("t3_L", 50),
               margin = rq.val("t3_margin", 20);
  // Only text equal to PLANE_VIEW selects the plate; a missing or empty value falls back to
  // MITER_VIEW and any other text also gives the miter view.
  const bool plane = rq.sv("t3_view", MITER_VIEW) == PLANE_VIEW;
  if (!(C > 0)) return E("尺寸对不上", "周长要是正数。");
  if (!(H > 0))
    return E("斜最长度不对", "斜最长度是「最长母线 − 最短母线」，要大于 0（现在填的是 " + rq.fmt(H) + "）。");
  // A pipe length of zero is accepted, while the slant difference must be strictly positive.
  if (L < 0) return E("管长度不对", "管长度不能为负（现在填的是 " + rq.fmt(L) + "）。");
  if (margin < 0) return E("椭圆外留边不对", "椭圆外留边不能为负。");
  const K::TeeModel model = K::calcMiter({C, H});
  // The miter piece is built with no lap.
  const K::TeePiece piece = K::miterPiece(model, {C, L, 0});
  const K::MiterPlane plate = K::miterPlane({C, H, margin});
  // Only the chosen view's outline is computed and used as the cut geometry.
  const K::Records outline =
      plane ? K::miterPlaneFlatGeometry(plate).cutGeo : K::teePieceFlatGeometry(piece, MITER_PARTS).cutGeo;
  // Diameter from circumference: 80 gives about 25.46.
  const double diameter = C / K::PI;

  ComponentOutput out;
  // With the defaults the longest generator is 50 + 19 = 69 and the mean slant is 19 / 25.46 ≈
  // 0.75.
  out.key = {
      {"管长度", "斜一（最短母线）", rq.fmt(L), true, {}},
      {"最长", "管长 + 斜最长度", rq.fmt(L + H), true, {}},
      {"平均", "周长 ÷ 12", rq.fmt(model.pitch), true, {}},
      {"直径", "椭圆短轴", rq.fmt(diameter), false, {}},
      {"椭圆长轴", "√（直径² + 斜最长度²）", rq.fmt(plate.major), true, {}},
      {"平面大小", "椭圆四周各留 " + rq.fmt(margin), rq.fmt(plate.W) + " × " + rq.fmt(plate.H), true, {}},
      {"均斜", "斜最长度 ÷ 直径", rq.fmt(H / diameter), false, NU}};
  // At most seven rows, one per name, each showing the station's slant plus the pipe length.
  for (size_t j = 0; j < model.st.size() && j < 7; ++j) {
    const auto& s = model.st[j];
    out.list.push_back(
        {MITER_NAMES[j], fmt(s.deg, 0) + "° · 原斜长 " + rq.fmt(s.h), rq.fmt(L + s.h), std::nullopt});
  }
  out.tables = {posTable(
      model.seq, model.pitch, [](int j) { return std::string(MITER_NAMES[j]); },
      [&](double v) { return rq.fmt(v); })};
  // The plate view gets no solid flag and no roll callback; only the miter view sets both.
  out.solid = plane ? 0 : 1;
  out.cutGeo = outline;
  out.cutPieces = std::vector<CutPiece>{plane ? CutPiece{"plane", "平面椭圆孔板", outline, std::nullopt}
                                              : CutPiece{"pipe", "管斜接展开", outline, std::nullopt}};
  out.fig = plane ? "miterPlane" : "teePiece";
  out.figName = plane ? "平面椭圆孔" : "管斜接下料";
  const auto f = sm::catalogue::pageFmt(rq);
  if (plane) {
    out.draw = [plate, f] { return sm::drawing::fig::miterPlane(plate, std::nullopt, f); };
  } else {
    sm::drawing::fig::TeePieceOpt o{piece, model.seq, model.pitch,
                                    [](int j) { return std::string(MITER_NAMES[j]); },
                                    false, "管斜接（下料件）", "管长", "斜长（含管长）", std::nullopt, f};
    out.draw = [o] { return sm::drawing::fig::teePiece(o); };
    const K::TeeSurf pipe = sm::drawing::straightPipe(C);
    // The flat x positions are computed again here with the same part count, so they match the
    // outline.
    out.roll = [piece, pipe, xs = K::teePieceFlatGeometry(piece, MITER_PARTS).xs](double tau, double yaw,
                                                                                  double el) {
      return sm::drawing::teeSolid(piece, pipe, xs, tau, {yaw, el});
    };
  }
  out.tip = plane ? "平面孔按管子斜口的正投影计算：短轴 = 管直径，长轴 = √（直径² + "
                    "斜最长度²）；椭圆居中，四周各留 " +
                        rq.fmt(margin) + "。"
                  : "管口被斜平面截断时，从最短母线（斜一）起按 12 份量取。" + bold("所有斜长通加管长度") +
                        " " + rq.fmt(L) +
                        "：斜一 = 管长，斜七 = 管长 + 斜最长度。斜长本身与周长无关，只取决于斜最长度。";
  return out;
}

}  // namespace sm::catalogue::tee
