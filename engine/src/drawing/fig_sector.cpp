// Allowance sectors of the conical family: universal reducer, right cone,
// one band of a banded cone and one ring page of a spherical cap.
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

// Inner radii at or below POLE count as zero, which means the ring closes at a point.
constexpr double POLE = 1e-9;

// The cut outline, the net edges and seams for reading, and the piece's zone.
void sectorDraw(Dwg& d, double sp, const K::SectorPiece& piece, const std::string& title,
                const FigRows& rows) {
  d.poly(piece.outline, STY(sp).net, true);
  const Style R = REF(sp);
  d.poly(piece.netOuter, R);
  d.poly(piece.netInner, R);
  d.line(piece.seam0[0][0], piece.seam0[0][1], piece.seam0[1][0], piece.seam0[1][1], R);
  d.line(piece.seam1[0][0], piece.seam1[0][1], piece.seam1[1][0], piece.seam1[1][1], R);
  // The first point is repeated so the hover zone includes the closing edge of the outline.
  std::vector<Pt> ring = piece.outline;
  if (!ring.empty()) ring.push_back(ring.front());
  d.hot(segsOf(ring), title, rows);
}

// boxSide returns the larger of the bounding box's width and height. It serves as the drawing
// span.
double boxSide(const K::BBox& b) { return std::max(b.w, b.h); }

Seg segOf(const Pt& a, const Pt& b) { return {a[0], a[1], b[0], b[1]}; }

// The sign s from awayS scales both the label side and the offset. This keeps the dimension on the
// side facing away from `from`.
void dimAway(Dwg& d, const Pt& a, const Pt& b, const Pt& from, const std::string& label, int n, double off,
             double side) {
  const double s = awayS(a[0], a[1], b[0], b[1], from[0], from[1]);
  d.dim(a[0], a[1], b[0], b[1], label, dmo(side * s, n, true, off * s));
}

}  // namespace

std::string reducer(const K::ReducerModel& m, const K::ReducerShape& shape, const K::SectorPiece& piece,
                    int parts, const FigRows& rows, const Fmt& f) {
  const double sp = boxSide(piece.box), tk = sp / 60;
  // n is the number of intervals between generators. m.st, shape.inn and shape.out are read at
  // indices 0 to n, so each needs n + 1 entries.
  const int n = static_cast<int>(m.dev.size()) - 1;
  const Styles S = STY(sp);
  Dwg d;
  sectorDraw(d, sp, piece, "加口后外轮廓（切割线）", rows);
  for (int i = 0; i <= n; ++i) {
    const Pt a = shape.inn[i], b = shape.out[i];
    // The first and last generators lie on the seam and are drawn as seam lines. The last one is
    // titled as generator 1, because it is the other side of that seam.
    if (i == 0 || i == n)
      d.line(a[0], a[1], b[0], b[1], S.seam, NO_LAYER);
    else
      d.line(a[0], a[1], b[0], b[1], S.thin);
    const auto& st = m.st[i];
    d.hot({segOf(a, b)},
          i == n ? "母线 1（接缝另一侧）" : "母线 " + count(i + 1) + " · " + dec(st.deg, 1) + "°",
          {{"大头长", f(st.Lb)}, {"小头长", f(st.Ls)}, {"实用长", f(st.Lu)}});
  }
  d.hot(segsOf(shape.outer), "大头边（展开外缘）", {{"大头弦步", f(m.stepB)}, {"大锤高", f(m.Hb)}});
  d.hot(segsOf(shape.inner), "小头边（展开内缘）", {{"小头弦步", f(m.stepS)}, {"小锤高", f(m.Hs)}});
  // When there are several parts, interior seams are placed at equal turns t = 2πk/parts and
  // evaluated through reducerDevAt. For example, parts = 3 puts seams at 120° and 240°.
  for (int k = 1; k < parts; ++k) {
    const double t = 2 * K::PI * k / parts;
    const K::ReducerDev dv = K::reducerDevAt(m, t);
    const Pt a = piece.P(dv.Ls, dv.phi), b = piece.P(dv.Lb, dv.phi);
    d.line(a[0], a[1], b[0], b[1], S.seam, NO_LAYER);
    d.hot({segOf(a, b)}, "第 " + count(k + 1) + " 片接缝 · " + dec(t * 180 / K::PI, 1) + "°",
          {{"大头长", f(dv.Lb)}, {"小头长", f(dv.Ls)}});
  }
  // The numbering step is 1 for n ≤ 8, 2 for n from 9 to 16, and round(n/8) above that. For
  // example, n = 24 gives a step of 3, so nine labels: 1, 4, …, 25.
  const int step = n > 16 ? static_cast<int>(K::round(n / 8.0)) : n > 8 ? 2 : 1;
  for (int i = 0; i <= n; i += step) {
    const Pt p = shape.out[i];
    // Each number is pushed radially outward by 1.3 tk from the origin. A point at the origin
    // keeps factor 1, which avoids dividing by zero.
    const double r = std::hypot(p[0], p[1]), k = r > 0 ? (r + 1.3 * tk) / r : 1;
    d.txt(p[0] * k, p[1] * k, count(i + 1), txo(0.6, INK3));
  }
  const int mid = static_cast<int>(K::round(n / 2.0));
  const Pt mp{(shape.out[mid][0] + shape.inn[mid][0]) / 2, (shape.out[mid][1] + shape.inn[mid][1]) / 2};
  d.txt(mp[0], mp[1], "母线 " + count(mid + 1), txo(0.62, ACCENT));
  const K::BBox& b = piece.box;
  d.dim(b.x0, b.y1 + 2.2 * tk, b.x1, b.y1 + 2.2 * tk, "外包宽 " + f(b.w), dmo(1.3, 1));
  d.dim(b.x1 + 2.2 * tk, b.y0, b.x1 + 2.2 * tk, b.y1, "外包高 " + f(b.h), dmo(-1.3, 2, true));
  // The two chord step dimensions are measured on the first interval of each edge. Opposite side
  // and offset signs keep the outer label outside and the inner label inside.
  dimAway(d, shape.out[0], shape.out[1], {0, 0}, "大头弦步 " + f(m.stepB), 3, 1.6, 1.3);
  dimAway(d, shape.inn[0], shape.inn[1], {0, 0}, "小头弦步 " + f(m.stepS), 4, -1.6, -1.3);
  return d.out(PAD);
}

std::string cone(const K::ConeModel& m, const K::SectorPiece& piece, int parts, const FigRows& rows,
                 const Fmt& f) {
  // The span is at least 1.15 × the large radius, so the apex and both edges fit even when the
  // piece box is small.
  const double sp = std::max(1.15 * m.rb, boxSide(piece.box)), tk = sp / 60;
  const Styles S = STY(sp);
  const auto& O = piece.netOuter;
  const auto& I = piece.netInner;
  Dwg d;
  sectorDraw(d, sp, piece, "加口后外轮廓（切割线）", rows);
  // The ends of the net arcs give the sector's two straight edges, which are drawn from the apex
  // at the origin.
  const Pt o0 = O.front(), oL = O.back(), i0 = I.front(), iL = I.back();
  d.line(0, 0, o0[0], o0[1], S.axis);
  d.line(0, 0, oL[0], oL[1], S.axis);
  d.dot(0, 0, sp / 110, INK3);
  const Rows edge{{"大r（锥顶→大头）", f(m.rb)}, {"小r（锥顶→小头）", f(m.rs)}, {"实用长", f(m.rb - m.rs)}};
  d.hot({segOf({0, 0}, o0)}, "扇形边（母线）", edge);
  d.hot({segOf({0, 0}, oL)}, "扇形边（母线）", edge);
  for (int k = 1; k < parts; ++k) {
    // Seams split the developed angle evenly. For example, ang = π with parts = 2 puts one seam at
    // π/2, and each piece gets π·rb/2 of the outer arc.
    const double phi = m.ang * k / parts;
    const Pt a = piece.P(m.rs, phi), b = piece.P(m.rb, phi);
    d.line(a[0], a[1], b[0], b[1], S.seam, NO_LAYER);
    d.hot({segOf(a, b)}, "第 " + count(k + 1) + " 片接缝 · 展开角 " + dec(m.angDeg * k / parts, 1) + "°",
          {{"大r弧长", f(m.ang * m.rb / parts)}, {"小r弧长", f(m.ang * m.rs / parts)}});
  }
  d.hot(segsOf(O), "大头弧", {{"弧长（大头周长）", f(m.ang * m.rb)}, {"大平弦", f(m.chordB)}});
  d.hot(segsOf(I), "小头弧", {{"弧长（小头周长）", f(m.ang * m.rs)}, {"小平弦", f(m.chordS)}});
  d.hot({}, "锥顶", {{"展开角（度）", dec(m.angDeg, 2)}}, {{0, 0}});
  const K::BBox& b = piece.box;
  d.dim(o0[0], o0[1], oL[0], oL[1], "大平弦 " + f(m.chordB), dmo(1.1, 1));
  d.dim(i0[0], i0[1], iL[0], iL[1], "小平弦 " + f(m.chordS), dmo(-1.2, 2));
  d.dim(b.x1 + 2.5 * tk, b.y1, b.x1 + 2.5 * tk, b.y0, "立用料全高 " + f(b.h), dmo(-1.3, 3, true));
  d.dim(b.x0, b.y1 + 2.6 * tk, b.x1, b.y1 + 2.6 * tk, "用料宽 " + f(b.w), dmo(1.3, 6));
  // The text angle is wrapped into (-90°, 90°], so the radius text along the edge never reads
  // upside down. For example, 150° becomes -30°.
  double turn = std::atan2(i0[1], i0[0]) * 180 / K::PI;
  while (turn > 90) turn -= 180;
  while (turn <= -90) turn += 180;
  TxtOpt radii = txo(0.7, INK2, "middle", -0.9);
  radii.n = 4;
  radii.rot = turn;
  // The radius text sits 55% of the way from the apex to the inner edge end.
  d.txt(0.55 * i0[0], 0.55 * i0[1], "大r " + f(m.rb) + " · 小r " + f(m.rs), radii);
  TxtOpt angle = txo(0.74, INK2);
  angle.n = 5;
  d.txt(0, 2.2 * tk, "展开角 " + dec(m.angDeg, 1) + "°", angle);
  return d.out(PAD);
}

std::string bands(const K::BandRow& band, const K::SectorPiece& piece, const FigRows& rows, const Fmt& f) {
  // The span is at least 3.2 × the slant length, so short, wide bands still get room for the
  // labels.
  const double sp = std::max(3.2 * band.c, 1.15 * boxSide(piece.box)), tk = sp / 60;
  const auto& O = piece.netOuter;
  const auto& I = piece.netInner;
  const K::BBox& b = piece.box;
  const double yT = b.y1, yB = b.y0;
  const std::string m = count(band.m);
  Dwg d;
  // A faint rectangle outlines the material box behind the piece. It uses NO_LAYER.
  d.poly({{b.x0, yB}, {b.x1, yB}, {b.x1, yT}, {b.x0, yT}},
         {"fill=\"none\" stroke=\"var(--ink-3)\" stroke-width=\"" + n3(sp / 500) + "\" opacity=\"0.55\"",
          NO_LAYER},
         true);
  sectorDraw(d, sp, piece, "第 " + m + " 带单片（含加口、搭节）", rows);
  d.hot(segsOf(O), "第 " + m + " 带 · 下弧（大口）",
        {{"单片净弧长", f(band.arcLo)},
         {"单片弦长", f(band.chordLo)},
         {"下口周长", f(band.Clo)},
         {"下口直径", f(band.Clo / K::PI)}});
  d.hot(segsOf(I), "第 " + m + " 带 · 上弧（小口）",
        {{"单片净弧长", f(band.arcHi)},
         {"单片弦长", f(band.chordHi)},
         {"上口周长", f(band.Chi)},
         {"上口直径", f(band.Chi / K::PI)}});
  d.hot({segOf(O.front(), I.front()), segOf(O.back(), I.back())}, "片边",
        {{"斜长", f(band.c)}, {"每带上下用料", f(band.W)}});
  d.dim(b.x1 + 2.2 * tk, yT, b.x1 + 2.2 * tk, yB, "每带上下用料 " + f(b.h), dmo(-1.3, 1, true));
  d.dim(b.x0, yT + 2.4 * tk, b.x1, yT + 2.4 * tk, "单片料宽 " + f(b.w), dmo(1.3, 4));
  TxtOpt lo = txo(0.74, ACCENT, "middle", -1.3);
  lo.n = 2;
  // The lower arc text is placed on the vertical axis at y = -rout.
  d.txt(0, -band.rout, "每片下弧 " + f(band.arcLo), lo);
  TxtOpt hi = txo(0.74, ACCENT, "middle", 1.4);
  hi.n = 3;
  // The upper arc text takes its y from the middle inner point, so the inner net must not be empty
  // here.
  d.txt(0, I[I.size() / 2][1], "每片上弧 " + f(band.arcHi), hi);
  d.txt(0, (yT + yB) / 2, "斜长 " + f(band.c), txo(0.66, INK3));
  return d.out(PAD);
}

std::string cap(const K::CapRing& ring, const K::SectorPiece& piece, const FigRows& rows, const Fmt& f) {
  const double sp = std::max(3.2 * ring.ds, 1.15 * boxSide(piece.box)), tk = sp / 60;
  const auto& O = piece.netOuter;
  const auto& I = piece.netInner;
  // A near-zero inner radius or an empty inner net marks a ring that closes at the pole. In that
  // case there is no small-end arc or chord to show.
  const bool pole = ring.rin <= POLE || I.empty();
  const std::string m = count(ring.m);
  Dwg d;
  sectorDraw(d, sp, piece, "第 " + m + " 节单页（含加口、搭节）", rows);
  d.hot(segsOf(O), "第 " + m + " 节 · 大端",
        {{"页宽（弧长）", f(ring.bw)}, {"平弦", f(ring.chordB)}, {"展开半径", f(ring.rout)}});
  if (pole)
    d.hot({}, "第 " + m + " 节 · 极点", {{"小端页宽", "0"}}, {{0, 0}});
  else
    d.hot(segsOf(I), "第 " + m + " 节 · 小端",
          {{"页宽（弧长）", f(ring.sw)}, {"平弦", f(ring.chordS)}, {"展开半径", f(ring.rin)}});
  d.dim(O.front()[0], O.front()[1], O.back()[0], O.back()[1], "大端平弦 " + f(ring.chordB), dmo(1.1, 1));
  if (!pole)
    d.dim(I.front()[0], I.front()[1], I.back()[0], I.back()[1], "小端平弦 " + f(ring.chordS), dmo(-1.2, 2));
  // At the pole the ring closes in the apex: the arc runs from there.
  const Pt inner = pole ? Pt{0, 0} : I.back();
  // The reference point lies on the negative y axis halfway between the two radii. This puts the
  // arc-length dimension on the outer side of the piece edge.
  dimAway(d, inner, O.back(), {0, -(ring.rin + ring.rout) / 2}, "每节弧长 " + f(ring.ds), 3, 2, 1.3);
  const K::BBox& b = piece.box;
  d.dim(b.x0, b.y1 + 3 * tk, b.x1, b.y1 + 3 * tk, "单页料宽 " + f(b.w), dmo(1.3, 4));
  // The height dimension runs top to bottom with a negative side, mirroring the width dimension's
  // placement above.
  d.dim(b.x1 + 3 * tk, b.y1, b.x1 + 3 * tk, b.y0, "单页料高 " + f(b.h), dmo(-1.3, 5, true));
  return d.out(PAD);
}

}  // namespace sm::drawing::fig
