// Tee branch and mitred pipe pieces, and the plate with the mitre's elliptic hole.
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

// Long, low strips are stretched in height so the curve stays readable.
constexpr int MAX_HEIGHT_STRETCH = 60;
constexpr double HEIGHT_TIE = 1e-9;

int heightStretch(double W, double sheetH) {
  if (4 * sheetH > W) return 1;
  return static_cast<int>(std::min<double>(MAX_HEIGHT_STRETCH, std::max(1.0, std::floor(W / (4 * sheetH)))));
}

bool sameHeight(double a, double b) { return std::fabs(a - b) <= HEIGHT_TIE * std::max(1.0, std::fabs(a)); }

// Among the generators of the extreme height, the one nearest the middle
// (the lower index on a tie).
int extremeGenerator(const std::vector<double>& h, bool lowest) {
  const int n = static_cast<int>(h.size()) - 1;
  double best = h[0];
  for (double v : h) best = lowest ? std::min(best, v) : std::max(best, v);
  int pick = -1;
  for (int k = 0; k <= n; ++k) {
    if (!sameHeight(h[k], best)) continue;
    if (pick < 0 || std::fabs(k - n / 2.0) < std::fabs(pick - n / 2.0)) pick = k;
  }
  return pick;
}

}  // namespace

// Draws the flat strip of a tee piece. It uses the given flat geometry, or computes it for n + 1
// generators. All heights go upward as negative y times Kh. Each generator, the extreme heights
// and any lap get dimensions and hot regions.
std::string teePiece(const TeePieceOpt& o) {
  const K::TeePiece& pc = o.pc;
  const int n = static_cast<int>(o.seq.size()) - 1;
  const K::TeePieceFlat flat = o.flat ? *o.flat : K::teePieceFlatGeometry(pc, n);
  const int Kh = heightStretch(pc.W, pc.sheetH);
  // sp is the drawing span: the wider of the true width and 2.2 stretched sheet heights. tk is one
  // sixtieth of it and is the unit for every dimension offset below.
  const double sp = std::max(pc.W, 2.2 * pc.sheetH * Kh), tk = sp / 60;
  // top is the sheet's upper edge in stretched drawing units, because heights are drawn as y = -Kh
  // * h.
  const double x0 = flat.xs.front(), x1 = flat.xs.back(), top = -Kh * pc.sheetH;
  const Styles S = STY(sp);
  const Style R = REF(sp);
  Dwg d;
  d.recScale(1, Kh);

  std::vector<Pt> curve;
  // The cut curve is sampled at the flat's x stations, stretched the same way as the sheet edge.
  for (double x : flat.xs) curve.push_back({x, -Kh * pc.ht(x)});
  // The grid-filled strip is closed by the sheet's top edge from x1 back to x0, so it is exactly
  // the waste above the curve.
  if (o.showCut) {
    std::vector<Pt> strip = curve;
    strip.push_back({x1, top});
    strip.push_back({x0, top});
    d.poly(strip, fillOnly("var(--grid)"), true);
    d.line(x0, top, x1, top, R);
    d.txt(pc.C / 2, top, "剪下部分 · 原料上沿", txo(0.56, INK3, "middle", -3));
  }
  std::vector<Pt> outline;
  // The first cut polygon's y is stretched by Kh so the outline lines up with the curve and the
  // strip.
  for (const auto& p : flat.cutGeo.at(0).p) outline.push_back({p[0], p[1] * Kh});
  d.poly(outline, S.net, true);
  // With a lap, reference lines at x = 0 and x = C mark where the lap begins on each end.
  if (pc.lap > 0) {
    d.line(0, 0, 0, -Kh * pc.ht(0), R);
    d.line(pc.C, 0, pc.C, -Kh * pc.ht(pc.C), R);
  }

  // lo and hi come from the kernel's stations, not from the drawn generators. pc.st must not be
  // empty, since .at(0) throws on an empty list.
  double lo = pc.st.at(0).ht, hi = lo;
  for (const auto& s : pc.st) lo = std::min(lo, s.ht), hi = std::max(hi, s.ht);
  // The hot edge runs along the base from x0 to x1, then back along the reversed curve, tracing
  // the piece's boundary.
  std::vector<Seg> edge{{x0, 0, x1, 0}};
  std::vector<Pt> back(curve.rbegin(), curve.rend());
  for (const auto& s : segsOf(back)) edge.push_back(s);
  Rows pieceRows{{"下料宽", o.f(pc.W)}, {"最低", o.f(lo)}, {"最高", o.f(hi)}};
  if (pc.lap > 0) pieceRows.push_back({"环缝搭节（两头各）", o.f(pc.lap)});
  d.hot(edge, o.pieceName, pieceRows);

  std::vector<double> gh;
  for (int k = 0; k <= n; ++k) {
    const int j = o.seq[k];
    // Generator k stands at k * pitch, while its label number comes from seq[k]. Labels and
    // positions can therefore differ in order.
    const double x = k * o.pitch, h = pc.ht(x);
    gh.push_back(h);
    d.line(x, 0, x, -Kh * h, S.thin);
    Rows rows;
    if (o.showCut)
      rows = {{"剪下值", o.f(pc.cut(x))}, {"下料高", o.f(h)}};
    else
      rows = {{o.hName, o.f(h)}};
    rows.push_back({"距起点", o.f(x)});
    d.hot({{x, 0, x, -Kh * h}}, o.lab(j) + (k == 0 || k == n ? "（起止）" : ""), rows);
    // Past 30 generators only even k get a number, which halves the labels on crowded strips.
    if (n <= 30 || k % 2 == 0) d.txt(x, -Kh * h, count(j + 1), txo(0.55, INK3, "middle", -1.1));
  }

  const int kl = extremeGenerator(gh, true), kh = extremeGenerator(gh, false);
  const double hl = gh[kl], hh = gh[kh];
  // The lowest-height dimension sits 1.2 tk right of its generator and the highest sits 1.2 tk
  // left, keeping both off the generator lines.
  const double xl = kl * o.pitch + 1.2 * tk, xh = kh * o.pitch - 1.2 * tk;
  d.dim(x0, 2.4 * tk, x1, 2.4 * tk, "下料宽 " + o.f(pc.W), dmo(1.3, 1));
  d.dim(0, 5.6 * tk, o.pitch, 5.6 * tk, "份距 " + o.f(o.pitch), dmo(1.3, 2));
  d.dim(xl, 0, xl, -Kh * hl, o.lowName + " " + o.f(hl), valueOnly(dmo(-1.3, 3, true), o.f(hl)));
  d.dim(xh, 0, xh, -Kh * hh, "最高 " + o.f(hh), valueOnly(dmo(1.3, 4, true), o.f(hh)));
  // The largest waste is the sheet height minus the lowest generator height. It is dimensioned
  // only when it exceeds HEIGHT_TIE, so a strip that reaches the top edge gets no zero-length
  // dimension.
  const double cutMax = pc.sheetH - hl;
  if (o.showCut && cutMax > HEIGHT_TIE)
    d.dim(xl, -Kh * hl, xl, top, "剪下最大 " + o.f(cutMax), valueOnly(dmo(1.3, 5, true), o.f(cutMax)));
  if (pc.lap > 0)
    d.dim(-pc.lap, top - 1.6 * tk, 0, top - 1.6 * tk, "搭节 " + o.f(pc.lap),
          valueOnly(dmo(-1.3, 6), o.f(pc.lap)));
  // This note appears only when heights are stretched, because the dimension texts still give true
  // sizes.
  if (Kh > 1)
    d.txt(x1, 8.8 * tk, "高度方向放大 " + count(Kh) + " 倍显示，标注为实际尺寸", txo(0.56, INK3, "end"));
  return d.out(PAD);
}

// Draws a rectangular W by H plate with its centred elliptic hole, the hole's axes, and four
// dimensions: plate length, plate width, major axis and minor axis.
std::string miterPlane(const K::MiterPlane& plate, const std::optional<K::MiterPlaneFlat>& given,
                       const Fmt& f) {
  const K::MiterPlaneFlat flat = given ? *given : K::miterPlaneFlatGeometry(plate);
  const double W = plate.W, H = plate.H, sp = 1.15 * std::max(W, H), tk = sp / 60;
  // The plate spans y from 0 down to -H, so its centre is at y = -H / 2.
  const double cx = W / 2, cy = -H / 2;
  const Styles S = STY(sp);
  Dwg d;
  d.poly(flat.box, S.net, true);
  d.poly(flat.hole, S.net, true);
  // The axis lines run 0.62 of the major axis and 0.72 of the minor axis each side of centre, so
  // they stick out past the hole.
  d.line(cx - 0.62 * plate.major, cy, cx + 0.62 * plate.major, cy, S.axis);
  d.line(cx, cy - 0.72 * plate.minor, cx, cy + 0.72 * plate.minor, S.axis);
  d.hot(segsOf(flat.hole), "居中椭圆孔",
        {{"长轴", f(plate.major)}, {"短轴", f(plate.minor)}, {"四周留边", f(plate.margin)}});
  d.dim(0, 2.4 * tk, W, 2.4 * tk, "平面长 " + f(W), dmo(1.3, 1));
  d.dim(W + 2.4 * tk, 0, W + 2.4 * tk, -H, "平面宽 " + f(H), dmo(-1.3, 2, true));
  const double ya = cy - 2.4 * tk;
  d.dim(cx - plate.major / 2, ya, cx + plate.major / 2, ya, "椭圆长轴 " + f(plate.major), dmo(1.3, 3));
  // The minor-axis dimension stands 2.4 tk to the right of the ellipse's right end.
  const double xa = cx + plate.major / 2 + 2.4 * tk;
  d.dim(xa, cy + plate.minor / 2, xa, cy - plate.minor / 2, "椭圆短轴 " + f(plate.minor), dmo(-1.3, 4, true));
  return d.out(PAD);
}

}  // namespace sm::drawing::fig
