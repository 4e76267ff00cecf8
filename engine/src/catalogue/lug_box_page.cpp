// The lug box page v4: a box riding on a pipe made of a body belt, an inner
// socket band and two end caps. Every mode declares all three pieces.
#include <cmath>

#include "box_page_parts.hpp"
#include "figure_format.hpp"
#include "page_helpers.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/drawing/solid.hpp"
#include "sheetmetal/kernel/box.hpp"
#include "sheetmetal/kernel/lugbox.hpp"

namespace sm::catalogue {
namespace {

namespace K = sm::kernel;
using pagekit::len;
using pagekit::withUnit;

// All twelve fields have fixed defaults; none depends on the request.
Fields v4Fields(const std::string&, const Request&) {
  return {
      {"v4_C", "管周长", "净", Default(200), ""},
      {"v4_Wt", "盒上宽", "", Default(20), ""},
      {"v4_L", "顺管方向长", "", Default(25), ""},
      {"v4_H", "高", "", Default(30), ""},
      {"v4_s", "盒下端两边各加宽", "", Default(5), ""},
      {"v4_k1", "堵片插口搬边系数", "", Default(0.7), ""},
      {"v4_k2", "插口带板系数", "", Default(2.5), ""},
      {"v4_k3", "堵片插口补偿", "", Default(0.3), ""},
      {"v4_k4", "带板、插口两端各加", "", Default(2.0), ""},
      {"v4_B", "角豁口长", "插口四角：两端加口 × 这个长", Default(4.1), ""},
      {"v4_md", "标记豁口深", "壁与盒顶交点 · V 形", Default(0.9), ""},
      {"v4_ma", "标记豁口角", "度", Default(10), ""},
  };
}

// The five groups ignore mode and shown ids and cover each of the twelve fields once.
std::optional<Groups> v4Groups(const std::string&, const std::vector<std::string>&) {
  return Groups{{"管与盒体宽高", {"v4_C", "v4_Wt", "v4_H"}},
                {"顺管长度与下端加宽", {"v4_L", "v4_s"}},
                {"堵片插口补偿", {"v4_k1", "v4_k3"}},
                {"带板插口补偿", {"v4_k2", "v4_k4"}},
                {"角豁口与标记", {"v4_B", "v4_md", "v4_ma"}}};
}

// Member order must match the positional initialiser in v4Run; reordering members silently swaps
// inputs.
struct LugIn {
  double C, Wt, L, H, s, k1, k2, k3, k4, B, md, ma;
};

// Checks run in order and the first failing group's message is returned; the negated forms also
// refuse NaN. With Wt=20 the half width is 10, so the default k1+k3 = 1.0 passes.
std::optional<ComponentOutput> lugRefusal(const LugIn& in, const Request& rq) {
  if (!(in.B >= 0 && in.md >= 0 && in.ma > 0 && in.ma < 90))
    return E("豁口不对", "角豁口长、豁口深不能为负，豁口角在 0 ~ 90° 之间。");
  if (!(in.C > 0 && in.Wt > 0 && in.L > 0 && in.H > 0))
    return E("尺寸对不上", "管周长、盒上宽、顺管方向长、高都要是正数。");
  if (!(in.s >= 0 && in.k1 >= 0 && in.k2 >= 0 && in.k3 >= 0 && in.k4 >= 0))
    return E("尺寸对不上", "加宽与四个系数都不能为负。");
  if (in.k1 + in.k3 >= in.Wt / 2)
    return E("搬边+补偿太大", "盒上宽只有 " + rq.fmt(in.Wt) + "，半宽 " + rq.fmt(in.Wt / 2) +
                                  " 要放得下「搬边 + 补偿」= " + rq.fmt(in.k1 + in.k3) +
                                  "，否则堵片顶边算出来是负的。");
  return std::nullopt;
}

// v4Run reuses these rows for the three-piece size table.
std::vector<ListRow> pieceRows(const K::EarBoxModel& box, const Request& rq) {
  return {
      {"带板（围盒身）", "展开宽 × 展开长", rq.fmt(box.belt.w) + " × " + rq.fmt(box.belt.l), std::nullopt},
      {"插口（围板）", "展开长 × 展开宽", rq.fmt(box.sock.l) + " × " + rq.fmt(box.sock.w), std::nullopt},
      {"堵（端板）", "每端 1 片 · 共 " + plain(box.cap.n) + " 片",
       rq.fmt(box.cap.w) + " × " + rq.fmt(box.cap.h), std::nullopt}};
}

// Each of the three key writers assigns o.tip, so only the tip of the mode that runs survives.
void beltKeys(ComponentOutput& o, const K::EarBoxModel& box, const LugIn& in, const Request& rq) {
  o.key.push_back(len("展开宽", "盒顶 + 两壁（壁到管面）", rq, box.belt.w, true));
  o.key.push_back(len("展开长", "顺管方向长 + 两头各加", rq, box.belt.l, true));
  o.key.push_back(len("盒顶宽", "", rq, in.Wt, true));
  o.key.push_back(len("盒底宽", "盒上宽 + 两端各加宽", rq, in.Wt + 2 * in.s, true));
  o.key.push_back(len("壁长", "盒顶角到管面", rq, box.tPipe, false));
  o.key.push_back(len("盒身下沿", "落在管面上（管面 = 管周长 ÷ 2π）", rq, box.r, false));
  o.key.push_back(withUnit("壁面斜度", "加宽 ÷ 高", fmt(in.s / in.H, 4), false, NU));
  o.key.push_back(len("管面半径", "管周长 ÷ 2π", rq, box.r, false));
  o.tip = "尺寸与吊耳盒原表一致。" + bold("堵片插口补偿只加在堵片底边") +
          "，盒身带板与插口按实际尺寸下料（带板展开宽 = 顶 + 两壁到管面）。" +
          "三件：带板围盒身一圈，两端各加 " + rq.fmt(in.k4) + " 盖住两端堵片的折边；插口围在里层，上下各加 " +
          rq.fmt(in.k2) + "、左右两端各加 " + rq.fmt(in.k4) + "；" +
          "堵片每端 1 片、共 2 片，四边折起套在盒身端头上。";
}

void sockKeys(ComponentOutput& o, const K::EarBoxModel& box, const LugIn& in, const Request& rq) {
  o.key.push_back(len("展开长", "盒顶 + 两壁（壁到管面）+ 两端各加", rq, box.sock.l, true));
  o.key.push_back(len("展开宽", "顺管方向长 + 上下各加插口带板系数", rq, box.sock.w, true));
  o.key.push_back(len("插口两端各加", "", rq, box.sock.tabL, true));
  o.key.push_back(len("插口带板系数", "上下各加", rq, box.sock.off, true));
  o.key.push_back(len("中间净宽", "顺管方向长", rq, box.sock.tabH, false));
  o.key.push_back(len("壁长", "盒顶角到管面", rq, box.sock.wall, false));
  o.key.push_back(len("管面半径", "管周长 ÷ 2π", rq, box.r, false));
  o.tip = "插口围在盒身里：左右两端各加 " + rq.fmt(in.k4) + "，上下两条长边各加插口带板系数 " +
          rq.fmt(in.k2) + "。" + "四个角开「净线竖切 " + rq.fmt(in.B) + " + 斜切 " +
          rq.fmt(box.sock.tabL * K::BEVEL_SLOPE) + "」对口坡口豁口；";
  // Marker notches are described only in auto mode, which matches the zero notch depth v4Run
  // passes to bandPlate otherwise.
  if (rq.isAuto())
    o.tip += "从豁口起量壁长到壁与盒顶交点剪 " + rq.fmt(in.md) + " 深 " + fmt(in.ma, 0) +
             "° V 形豁口，对称另一个角也剪（两条长边都剪）。";
  else
    o.tip += "手工图：壁与盒顶交点画折线，不剪标记豁口。";
}

void capKeys(ComponentOutput& o, const K::EarBoxModel& box, const Request& rq) {
  const auto& cap = box.cap;
  o.key.push_back(withUnit("片数", "每端 1 片", plain(cap.n), true, NU));
  o.key.push_back(len("片宽", "", rq, cap.w, true));
  o.key.push_back(len("片高", "", rq, cap.h, true));
  o.key.push_back(len("顶边宽", "盒上宽 − 2 ×（搬边 + 补偿）", rq, cap.topW, true));
  o.key.push_back(len("底弧半径", "管面 − 搬边 − 补偿", rq, cap.arcR, true));
  o.key.push_back(withUnit("底弧张角", "", fmt(cap.arcDeg, 1) + "°", false, NU));
  o.key.push_back(len("折边（搬边）", "沿折边线四边折起，套在盒身端头上", rq, cap.fold, true));
  o.key.push_back(len("压管深度", "只有底边压进管皮：搬边 + 补偿", rq, cap.tuck, true));
  o.key.push_back(len("面底边弧半径", "管面 − 补偿", rq, cap.faceR, false));
  o.tip = "堵片下料后沿" + bold("折边线") + "把四边折起 " + rq.fmt(cap.fold) +
          "，套在盒身端头上。折边线就是盒剖面：两壁到管面为止，" + "只有底边再往管皮下压 " +
          rq.fmt(cap.tuck) + "（搬边 + 补偿）——图上那道小台阶就是这两截的接缝。两端的堵片一样，下 2 片。";
}

// Refuses bad input, builds the box model, refuses when a wall or the cap arc misses the pipe,
// builds the socket band, then nests all three pieces before choosing what the current mode shows.
ComponentOutput v4Run(const Request& rq) {
  const LugIn in{rq.val("v4_C", 200),  rq.val("v4_Wt", 20),  rq.val("v4_L", 25),   rq.val("v4_H", 30),
                 rq.val("v4_s", 5),    rq.val("v4_k1", 0.7), rq.val("v4_k2", 2.5), rq.val("v4_k3", 0.3),
                 rq.val("v4_k4", 2.0), rq.val("v4_B", 4.1),  rq.val("v4_md", 0.9), rq.val("v4_ma", 10)};
  if (auto e = lugRefusal(in, rq)) return *e;
  const K::EarBoxModel box = K::calcEarBox({in.C, in.Wt, in.L, in.H, in.s, in.k1, in.k2, in.k3, in.k4});
  if (!box.wallHit)
    return E("两侧壁碰不到管面",
             "下端两边各加宽 " + rq.fmt(in.s) + " 相对高 " + rq.fmt(in.H) +
                 " 太大：壁按这个斜度往下走从管子外面擦过去了，贴不到管面。把加宽改小、或把高加大。");
  if (!box.capHit)
    return E("堵片底弧放不下",
             "侧壁虽然碰到管面，但堵片折边后的底弧半径太小，接不到两侧端点。请减小搬边/补偿/"
             "加宽，或增大管周长、盒高。");

  ComponentOutput o;
  o.list = pieceRows(box, rq);
  ResultTable sizes{"三件尺寸", {"件", "说明", "尺寸"}, {}, std::nullopt};
  for (const auto& r : o.list) sizes.rows.push_back({Cell(r.label), Cell(r.detail), Cell(r.value)});
  o.tables.push_back(sizes);

  K::BandPlate sock;
  // bandPlate reports unbuildable input by throwing UserError, which becomes a refusal. The socket
  // length minus the two end tabs is its middle length.
  try {
    sock = K::bandPlate({box.sock.l - 2 * box.sock.tabL,
                         box.sock.tabH,
                         box.sock.tabL,
                         box.sock.off,
                         in.B,
                         {box.tPipe, box.tPipe + 2 * box.ht},
                         rq.isAuto() ? in.md : 0,
                         in.ma});
  } catch (const UserError& e) {
    return E("插口无法下料", e.what());
  }
  // All three pieces are built in every mode, so cutPieces always lists belt, socket and cap; only
  // the cap carries a per-component count.
  const K::Records beltGeo = K::earBoxNestingGeometry(box, "belt", sock);
  const K::Records sockGeo = K::earBoxNestingGeometry(box, "sock", sock);
  const K::Records capGeo = K::earBoxNestingGeometry(box, "cap", sock);
  o.cutPieces = std::vector<CutPiece>{{"belt", "盒身带板", cutRecordsOf(beltGeo), std::nullopt},
                                      {"sock", "插口围板", cutRecordsOf(sockGeo), std::nullopt},
                                      {"cap", "端板", cutRecordsOf(capGeo), box.cap.n}};

  // v4 is registered by addLugBoxPage, so findPage finds it. Any mode other than sock or cap is
  // treated as the belt.
  const std::string mode = modeOf(*findPage("v4"), rq.vals);
  const K::Records& shown = mode == "sock" ? sockGeo : mode == "cap" ? capGeo : beltGeo;
  o.nestingGeo = shown;
  o.cutGeo = cutRecordsOf(shown);
  namespace fig = sm::drawing::fig;
  const fig::Fmt f = sm::catalogue::pageFmt(rq);
  if (mode == "sock") {
    o.fig = "earSock", o.figName = "插口展开";
    const fig::EarSockOpt so{in.B, rq.isAuto() ? in.md : 0, in.ma};
    o.draw = [box, so, sock, f] { return fig::earSock(box, so, sock, f); };
    sockKeys(o, box, in, rq);
  } else if (mode == "cap") {
    o.fig = "earCap", o.figName = "堵片展开";
    // The cap draw takes the first two cap records as outline and face; at() throws if fewer
    // exist.
    o.draw = [box, outline = capGeo.at(0).p, face = capGeo.at(1).p, f] { return fig::earCap(box, outline, face, f); };
    capKeys(o, box, rq);
  } else {
    // Only the belt mode offers the 3D view.
    o.solid = 1;
    o.fig = "earBelt", o.figName = "带板展开";
    o.draw = [box, f] { return fig::earBelt(box, f); };
    // Shown formed at any roll fraction: the box is not rolled from its pieces.
    o.roll = [box](double, double yaw, double el) { return sm::drawing::solid(sm::drawing::earMesh(box), {yaw, el}); };
    beltKeys(o, box, in, rq);
  }
  return o;
}

}  // namespace

void addLugBoxPage(PageRegistry& r) {
  PageBehaviour v4;
  v4.fields = v4Fields, v4.groups = v4Groups, v4.run = v4Run;
  r.add("v4", v4);
}

}  // namespace sm::catalogue
