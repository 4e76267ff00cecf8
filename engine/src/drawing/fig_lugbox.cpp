// Lug box pieces: the body band, the socket wrap plate and the end cap, drawn
// as the kernel lays them out (y not negated).
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

// The result is a copy with the first point appended, so segsOf also yields the closing edge. An
// empty input stays empty.
std::vector<Pt> ringOf(const std::vector<Pt>& p) {
  std::vector<Pt> r = p;
  if (!r.empty()) r.push_back(r.front());
  return r;
}

// The label is rotated 90°, so it reads along the band's length inside its narrow strip.
TxtOpt turned(double s2) {
  TxtOpt t = txo(s2, INK3);
  t.rot = 90;
  return t;
}

}  // namespace

std::string earBelt(const K::EarBoxModel& m, const Fmt& f) {
  const K::EarBelt& b = m.belt;
  // The span is 18% larger than the bigger of the two sides, which leaves room for the dimensions
  // outside.
  const double w = b.w, l = b.l, sp = 1.18 * std::max(w, l), tk = sp / 60;
  const Styles S = STY(sp);
  Dwg d;
  const std::vector<Pt> rect{{0, 0}, {w, 0}, {w, l}, {0, l}};
  d.poly(rect, S.net, true);
  // Across the width, the fold lines split the band into wall | top | wall. Along the length, the
  // lines at end and end + box mark where the box body starts and stops.
  const double xa = b.wall, xb = b.wall + b.top, ya = b.end, yb = b.end + b.box;
  d.line(xa, 0, xa, l, S.bend);
  d.line(xb, 0, xb, l, S.bend);
  d.line(0, ya, w, ya, S.bend);
  d.line(0, yb, w, yb, S.bend);
  d.hot(segsOf(ringOf(rect)), "带板（围盒身一圈）",
        {{"展开宽", f(w)},
         {"展开长", f(l)},
         {"盒顶宽", f(b.top)},
         {"壁长（盒顶角到管面）", f(b.wall)},
         {"盒身下沿", "落在管面上（管面 = 管周长 ÷ 2π）"}});
  // Both fold lines share one row set, because they are the two corners of the same top.
  const Rows fold{{"盒顶宽", f(b.top)}, {"展开宽 = 盒顶 + 两壁", f(w)}};
  d.hot({{xa, 0, xa, l}}, "折线（盒顶两侧角）", fold);
  d.hot({{xb, 0, xb, l}}, "折线（盒顶两侧角）", fold);
  const Rows ends{{"顺管方向长", f(b.box)}, {"带板两头各加", f(b.end)}};
  d.hot({{0, ya, w, ya}}, "盒身端头线", ends);
  d.hot({{0, yb, w, yb}}, "盒身端头线", ends);
  d.dim(0, -2.2 * tk, w, -2.2 * tk, "展开宽 " + f(w), dmo(-1.3, 1));
  d.dim(w + 2.2 * tk, 0, w + 2.2 * tk, l, "展开长 " + f(l), dmo(1.3, 2, true));
  // The box length runs along the band's length, between the two end lines.
  d.dim(w + 5.4 * tk, ya, w + 5.4 * tk, yb, "顺管方向长 " + f(b.box), dmo(1.3, 3, true));
  // This dimension marks only the first end allowance. The same value applies at the far end, past
  // yb.
  d.dim(-2.6 * tk, 0, -2.6 * tk, b.end, "带板两头各加 " + f(b.end), dmo(-1.3, 4, true));
  d.txt(w / 2, -6.4 * tk, "带板 1 张", txo(0.7, ACCENT_INK));
  // The three strip labels sit at the middle of each strip and halfway along the band. The right
  // wall's centre is computed as wall + top + wall/2.
  d.txt(b.wall / 2, l / 2, "左壁 " + f(b.wall), turned(0.6));
  d.txt(b.wall + b.top / 2, l / 2, "盒顶 " + f(b.top), turned(0.64));
  d.txt(b.wall + b.top + b.wall / 2, l / 2, "右壁 " + f(b.wall), turned(0.6));
  d.txt(w / 2, l + 8.2 * tk, "中间 " + f(b.box) + " = 顺管方向长，两端各 " + f(b.end) + " 盖住两端堵片的折边",
        txo(0.6, INK2));
  return d.out(PAD);
}

std::string earSock(const K::EarBoxModel& m, const EarSockOpt& o, const K::BandPlate& plate, const Fmt& f) {
  const K::EarSock& s = m.sock;
  // The top width is twice m.ht. It is also used as the spacing between the two wall-to-top fold
  // lines.
  const double l = s.l, w = s.w, sp = 1.18 * std::max(l, w), tk = sp / 60, roof = 2 * m.ht;
  const Styles S = STY(sp);
  Dwg d;
  // The cut outline comes from the plate, which may carry notches. The dimensions and fold lines
  // use the plain l and w from the socket model.
  d.poly(plate.outline, S.net, true);
  // The vertical lines sit tabL in from each end. The horizontal lines sit at off and off + tabH
  // from the lower edge.
  const double xa = s.tabL, xb = l - s.tabL, ya = s.off, yb = s.off + s.tabH;
  d.line(xa, 0, xa, w, S.bend);
  d.line(xb, 0, xb, w, S.bend);
  d.line(0, ya, l, ya, S.bend);
  d.line(0, yb, l, yb, S.bend);
  // Measured from the left end line, the first fold is one pipe wall thickness in. The second is
  // one roof width beyond that.
  const double walls[] = {s.tabL + m.tPipe, s.tabL + m.tPipe + roof};
  for (int i = 0; i < 2; ++i) {
    d.line(walls[i], 0, walls[i], w, S.bend);
    d.hot({{walls[i], 0, walls[i], w}}, "折线：壁与盒顶交点 " + count(i + 1),
          {{"距端", f(walls[i])}, {"壁长", f(m.tPipe)}, {"盒顶宽", f(roof)}});
  }
  d.hot(segsOf(ringOf(plate.outline)), "插口（围板）",
        {{"展开长", f(l)},
         {"展开宽", f(w)},
         {"两端各加", f(s.tabL)},
         {"中间净宽", f(s.tabH)},
         {"上下各加（插口带板系数）", f(s.off)},
         {"壁长（盒顶角到管面）", f(s.wall)},
         {"角豁口", f(s.tabL) + " × " + f(o.B)}});
  const Rows ends{{"顺管方向长", f(s.box)}, {"插口两端各加", f(s.tabL)}};
  d.hot({{xa, 0, xa, w}}, "盒身端头线", ends);
  d.hot({{xb, 0, xb, w}}, "盒身端头线", ends);
  const Rows folds{{"中间净宽", f(s.tabH)}, {"上下各加（插口带板系数）", f(s.off)}};
  d.hot({{0, ya, l, ya}}, "插口端部折边线", folds);
  d.hot({{0, yb, l, yb}}, "插口端部折边线", folds);
  d.dim(0, -2.2 * tk, l, -2.2 * tk, "展开长 " + f(l), dmo(-1.3, 1));
  d.dim(l + 2.2 * tk, 0, l + 2.2 * tk, w, "展开宽 " + f(w), dmo(1.3, 2, true));
  d.dim(0, w + 2.6 * tk, s.tabL, w + 2.6 * tk, "两端各加 " + f(s.tabL), dmo(1.3, 3, true));
  d.dim(-2.6 * tk, 0, -2.6 * tk, s.off, "插口带板系数 " + f(s.off), dmo(-1.3, 4, true));
  // The corner notch dimension is drawn only for a positive notch size.
  if (o.B > 0) d.dim(l + 6.6 * tk, 0, l + 6.6 * tk, o.B, "角豁口 " + f(o.B), dmo(1.3, 5, true));
  std::string note = "插口 1 张：两端各加 " + f(s.tabL) + "，上下各加 " + f(s.off);
  // The note gains the notch cut text only when a notch depth is given. The angle is shown with no
  // decimals.
  if (o.md > 0) note += "，折线端头切 " + f(o.md) + " 深 " + dec(o.ma, 0) + "° 豁口";
  d.txt(l / 2, -6.4 * tk, note, txo(0.66, ACCENT_INK));
  return d.out(PAD);
}

std::string earCap(const K::EarBoxModel& m, const K::Polyline& outline, const K::Polyline& face,
                   const Fmt& f) {
  const K::EarCap& c = m.cap;
  // The cap is drawn centred on x = 0, so the width dimension spans -w/2 to w/2.
  const double sp = 1.3 * std::max(c.w, c.h), tk = sp / 60;
  const Styles S = STY(sp);
  Dwg d;
  d.poly(outline, S.net, true);
  d.poly(face, S.bend, true);
  d.hot(segsOf(ringOf(outline)), "堵片（每端 1 片，共 " + count(c.n) + " 片）",
        {{"片高", f(c.h)},
         {"片宽", f(c.w)},
         {"顶边宽", f(c.topW)},
         {"底弧半径", f(c.arcR)},
         {"底弧张角", dec(c.arcDeg, 1) + "°"},
         {"折边（搬边）", f(c.fold)},
         {"压管深度", f(c.tuck)}});
  // The top edge hover zone runs across the full upper box width 2·ht at yTop. Its rows compare
  // that width with the cap's trimmed top width.
  d.hot({{-m.ht, m.yTop, m.ht, m.yTop}}, "顶边（盒上宽 − 两角斜切）",
        {{"顶边宽", f(c.topW)}, {"盒上宽", f(2 * m.ht)}});
  d.hot(segsOf(ringOf(face)), "折边线（面轮廓）",
        {{"面底边弧半径（管面 − 补偿）", f(c.faceR)}, {"折边（搬边）", f(c.fold)}, {"压管深度", f(c.tuck)}});
  // The first 21 outline points are taken as the bottom fold's outer arc. The min keeps the slice
  // inside a shorter outline.
  const std::vector<Pt> bottom(outline.begin(), outline.begin() + std::min<size_t>(21, outline.size()));
  d.hot(segsOf(bottom), "底折边外沿（管面 − 搬边 − 补偿）",
        {{"底弧半径", f(c.arcR)}, {"面底边半径", f(c.faceR)}});
  d.dim(-c.w / 2, -3.4 * tk, c.w / 2, -3.4 * tk, "片宽 " + f(c.w), dmo(-1.3, 1));
  d.dim(-c.cutX, c.topY, c.cutX, c.topY, "顶边宽 " + f(c.topW), dmo(1.3, 2));
  d.dim(c.w / 2 + 2.6 * tk, c.topY - c.h, c.w / 2 + 2.6 * tk, c.topY, "片高 " + f(c.h), dmo(1.3, 3, true));
  // The footnote is placed below the bottom arc, 3.6 tk under -arcR.
  d.txt(0, -c.arcR - 3.6 * tk, "堵片 2 片（每端 1 片）· 点划线为折边线 · 下角台阶保留作折边避让",
        txo(0.62, INK2));
  d.txt(0, 0.84 * c.arcR, "底弧半径 " + f(c.arcR), txo(0.64, ACCENT));
  return d.out(PAD);
}

}  // namespace sm::drawing::fig
