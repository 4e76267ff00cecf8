// The band plate above the x axis and the end plate below it (with its
// mirrored half when cut as a left and right piece), placed as the kernel's
// plate layout places them so the captured outlines are the cut geometry.
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

// The kernel's plate layout: gap below the band and the mirrored half's offset.
constexpr double PLATE_GAP_OF_WIDTH = 0.45, MIN_PLATE_GAP = 6, MIRROR_GAP_OF_SPREAD = 0.16;

// Repeats the first point so segsOf also yields the closing edge; an empty outline stays empty.
std::vector<Pt> ringOf(const std::vector<Pt>& p) {
  std::vector<Pt> r = p;
  if (!r.empty()) r.push_back(r.front());
  return r;
}

}  // namespace

// The band is drawn with y negated, occupying y from -Y to 0; place moves the plate so its left
// edge is at x 0 and flips it so its bounding box top lands at y gap and its bottom at gap + pb.h,
// which the plate dimensions below rely on.
std::string boxPlates(const BoxPlatesOpt& o, const Fmt& f) {
  const double X = o.band.X, Y = o.band.Y;
  const K::BBox pb = K::bboxOf(o.plate.outline);
  // A band 10 wide gets gap max(4.5, 6) = 6, one 40 wide gets 18; tk, a sixtieth of the span, is
  // the unit for every dimension and text offset.
  const double gap = std::max(PLATE_GAP_OF_WIDTH * Y, MIN_PLATE_GAP), oy = -gap - pb.y1;
  const double sp = 1.15 * std::max(X, pb.w + Y), tk = sp / 60;
  // A sector plate moves the band's right-hand and insert dimensions further out and replaces the
  // plate's height and width with chord and radial width.
  const bool ring = o.sector.has_value();
  const Styles S = STY(sp);
  const Style R = REF(sp);
  auto place = [&](const Pt& p) { return Pt{p[0] - pb.x0, -(p[1] + oy)}; };
  auto placed = [&](const K::Polyline& p) {
    std::vector<Pt> out;
    for (const auto& q : p) out.push_back(place(q));
    return out;
  };
  Dwg d;

  std::vector<Pt> band;
  for (const auto& p : o.band.outline) band.push_back({p[0], -p[1]});
  d.poly(band, S.net, true);
  d.hot(segsOf(ringOf(band)), o.bandName, o.bandRows);
  d.line(o.lap, 0, o.lap, -Y, R);
  d.line(X - o.lap, 0, X - o.lap, -Y, R);
  d.line(0, -o.sk, X, -o.sk, S.bend);
  d.line(0, -(Y - o.sk), X, -(Y - o.sk), S.bend);
  for (const PlateBend& b : o.bends) {
    const double x = o.lap + b.at;
    d.line(x, 0, x, -Y, b.roll ? S.thin : S.bend);
    d.hot({{x, 0, x, -Y}}, b.name, {{"距带板净端", f(b.at)}, {"距料边", f(o.lap + b.at)}});
    TxtOpt t = txo(0.52, INK3);
    t.rot = 90;
    d.txt(x, -Y / 2, b.name, t);
  }

  const std::vector<Pt> plate = placed(o.plate.outline);
  if (!o.plate.arcs.empty()) {
    // Arc centres move with the plate, and y is mirrored: angles change sign.
    std::vector<ArcOf> arcs;
    for (const auto& a : o.plate.arcs) arcs.push_back({place(a.c), a.r, -a.a0, -a.a1, a.i0, a.i1});
    d.contour(plate, arcs, S.net, true);
  } else {
    d.poly(plate, S.net, true);
  }
  for (const auto& line : o.plate.seamLines) d.poly(placed(line), S.bend);
  d.hot(segsOf(ringOf(plate)), o.plateName, o.plateRows);

  if (o.plate.mirrored) {
    // The mirrored half is shifted so its own left edge lands 0.16 of the span right of the plate;
    // the net is mirrored in x first and takes the same shift.
    const double mx = pb.w + MIRROR_GAP_OF_SPREAD * sp - K::bboxOf(*o.plate.mirrored).x0;
    auto placeM = [&](const Pt& p) { return Pt{p[0] + mx, -(p[1] + oy)}; };
    std::vector<Pt> mirrored;
    for (const auto& p : *o.plate.mirrored) mirrored.push_back(placeM(p));
    d.poly(mirrored, S.net, true);
    if (o.plateNet) {
      std::vector<Pt> net;
      for (const auto& p : *o.plateNet) net.push_back(placeM({-p[0], p[1]}));
      d.poly(net, R, true);
    }
    d.hot(segsOf(ringOf(mirrored)), "镜像堵片（每端一片）", o.plateRows);
    const K::BBox mb = K::bboxOf(mirrored);
    // Just above the mirrored piece, whose top is at y gap.
    d.txt((mb.x0 + mb.x1) / 2, gap - tk, "右堵片 · 与左片镜像", txo(0.62, ACCENT_INK));
  }
  if (o.plateNet) d.poly(placed(*o.plateNet), R, true);
  for (const auto& net : o.plateNets) d.poly(placed(net), R);
  const Pt split = place({0, 0});
  // A reference line at the plate's x 0, across its full height.
  d.line(split[0], gap, split[0], gap + pb.h, R);

  d.dim(0, 2.4 * tk, X, 2.4 * tk, "带板长 " + f(X), dmo(1.3, 1));
  const double xw = X + (ring ? 4.4 : 2.4) * tk;
  d.dim(xw, 0, xw, -Y, "带板宽 " + f(Y), dmo(-1.3, 2, true));
  if (o.lap > 0) d.dim(0, -Y - 2.4 * tk, o.lap, -Y - 2.4 * tk, "搭接 " + f(o.lap), dmo(-1.3, 3));
  if (o.sk > 0) {
    const double xs = ring ? -4.4 * tk : -2.4 * tk;
    DimOpt dm = ring ? dmo(-9, 4) : dmo(1.3, 4, true);
    if (ring) dm.s2 = 0.8;
    d.dim(xs, 0, xs, -o.sk, "插口 " + f(o.sk), dm);
  }
  if (o.B > 0) {
    const double xb = X + (ring ? 13 : 6.6) * tk;
    d.dim(xb, 0, xb, -o.B, "角豁口 " + f(o.B), dmo(-1.3, 5, true));
  }
  const double px1 = pb.w, pyTop = gap, pyBot = gap + pb.h;
  if (ring) {
    const std::string chord = f(o.sector->chord);
    d.dim(px1 + 2.4 * tk, pyBot, px1 + 2.4 * tk, pyTop, "外弧弦长 " + chord,
          valueOnly(dmo(-1.3, 6, true), chord));
    // Extension lines drop from the inner and outer radius points on the plate to the radial
    // dimension's level.
    const Pt a = place({o.sector->rI, 0}), b = place({o.sector->rO, 0});
    const double yd = pyBot + 2.4 * tk;
    d.line(a[0], a[1], a[0], yd, R);
    d.line(b[0], b[1], b[0], yd, R);
    const std::string radial = f(o.sector->radialW);
    d.dim(a[0], yd, b[0], yd, "径向料宽 " + radial, valueOnly(dmo(1.3, 7), radial));
  } else {
    // plateH and plateW only change the printed values; the dimension lines still span the plate's
    // outline bounds.
    const double h = o.plateH.value_or(pb.h), w = o.plateW.value_or(pb.w);
    d.dim(px1 + 2.4 * tk, pyBot, px1 + 2.4 * tk, pyTop, o.plateHName + " " + f(h), dmo(-1.3, 6, true));
    d.dim(0, pyBot + 2.4 * tk, px1, pyBot + 2.4 * tk, o.plateWName + " " + f(w), dmo(1.3, 7));
  }
  TxtOpt count = txo(0.66, ACCENT_INK);
  count.w = 700;
  // Counts go above the band and below the plate, further out with a sector to clear its extra
  // dimensions.
  d.txt(X / 2, -Y - (ring ? 11.8 : 6.4) * tk, o.bandCount, count);
  d.txt(px1 / 2, pyBot + (ring ? 11 : 7.4) * tk, o.plateCount, count);
  return d.out(PAD);
}

}  // namespace sm::drawing::fig
