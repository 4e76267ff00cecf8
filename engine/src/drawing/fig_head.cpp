// Head gores: the plain gore with its inner-circle trim, and the cut page with
// the big-end allowance and its holes. Narrow gores are stretched in width.
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

// MAX_WIDTH_STRETCH is the upper bound for the factor that widthStretch returns.
constexpr double MAX_WIDTH_STRETCH = 10;
constexpr double TRIM_OVERHANG = 1.15;  // the trim line runs past the widest half width
// A trim position at or below this value counts as zero, meaning there is no inner circle to cut.
constexpr double NO_TRIM = 1e-9;

// The factor is the length over ten half widths, rounded, then clamped to the range 1 to 10. For
// example, length 1000 and half width 20 give 1000/200 = 5, so 5. Length 10000 and half width 10
// give 100, which is capped at 10. A gore wider than a tenth of its length gets 1, so it is not
// stretched.
double widthStretch(double length, double halfWidth) {
  return std::max(1.0, std::min(MAX_WIDTH_STRETCH, K::round(length / (10 * halfWidth))));
}

std::string stretchNote(double k) { return "宽度方向放大 " + count(k) + " 倍显示，标注为实际尺寸"; }

}  // namespace

std::string gore(const K::GoreModel& g, int segments, const Fmt& f) {
  // maxW is the widest half width. Kw multiplies every y coordinate, and W is that widest half
  // width after stretching.
  const double maxW = *std::max_element(g.w.begin(), g.w.end());
  const double Kw = widthStretch(g.total, maxW), W = Kw * maxW;
  // The span is at least the gore length, or six stretched half widths if that is larger. tk is
  // one sixtieth of the span and serves as the unit for every label and dimension offset below.
  const double sp = std::max(g.total, 6 * W), tk = sp / 60;
  const Styles S = STY(sp);
  const size_t last = g.w.size() - 1;
  Dwg d;
  d.recScale(1, Kw);
  std::vector<Pt> outline;
  // The outline runs along the lower edge (-Kw·w) from small end to big end, then back along the
  // upper edge. The reverse loop counts i from last down to 0, so the closed polygon never crosses
  // itself.
  for (size_t i = 0; i <= last; ++i) outline.push_back({g.fromS[i], -Kw * g.w[i]});
  for (size_t i = last + 1; i-- > 0;) outline.push_back({g.fromS[i], Kw * g.w[i]});
  d.poly(outline, S.net, true);
  d.line(0, 0, g.total, 0, S.axis);
  for (size_t i = 0; i <= last; ++i) {
    const double x = g.fromS[i], hw = Kw * g.w[i];
    d.line(x, -hw, x, hw, S.thin);
    // With more than 14 segments, only even indices (nodes 1, 3, 5, …) get a number.
    if (segments <= 14 || i % 2 == 0) d.txt(x, 1.35 * W, count(static_cast<double>(i + 1)), txo(0.56, INK3));
    Rows rows{{"距小头", f(x)},
              {"距大头", f(g.total - x)},
              {"整页宽（含口）", f(2 * g.w[i])},
              {"二分之一宽", f(g.w[i])}};
    // The last node has no following segment, so g.seg is only read for i below last.
    if (i < last) rows.push_back({"到下一节点", f(g.seg[i])});
    d.hot({{x, -hw, x, hw}}, "节点 " + count(static_cast<double>(i + 1)), rows);
  }
  // A missing holeCut is treated as 0, which puts the trim line at the tip.
  const double cut = g.holeCut.value_or(0);
  // Without an inner circle the trim would only re-cut the tip: shown, not cut.
  d.line(cut, -TRIM_OVERHANG * W, cut, TRIM_OVERHANG * W, S.seam,
         cut > NO_TRIM ? std::nullopt : std::optional<std::string>(NO_LAYER));
  d.hot({{cut, -TRIM_OVERHANG * W, cut, TRIM_OVERHANG * W}}, "内圆截取线",
        {{"距小头尖", f(cut)}, {"此处全宽", f(g.smallW)}});
  d.dim(0, 2.1 * W, g.total, 2.1 * W, "封页总长 " + f(g.total), dmo(1.3, 1));
  TxtOpt trim = txo(0.68, MARK, "start");
  trim.n = 2;
  d.txt(cut, -1.45 * W, "内圆截取 " + f(cut), trim);
  // The big-end width dimension sits 1.8 tk past the big end. It spans the stretched half of bigW
  // on each side of the axis.
  const double xe = g.total + 1.8 * tk, he = Kw * g.bigW / 2;
  d.dim(xe, he, xe, -he, "整页宽 " + f(g.bigW), dmo(-1.3, 3, true));
  TxtOpt small = txo(0.68, MARK, "start");
  small.n = 4;
  d.txt(cut, -2.25 * W, "小头全宽 " + f(g.smallW), small);
  d.txt(0, -3.05 * W, "小头", txo(0.72, ACCENT, "start"));
  d.txt(g.total, -3.05 * W, "大头", txo(0.72, ACCENT, "end"));
  // The stretch note appears only when widths were actually enlarged.
  if (Kw > 1) d.txt(g.total, 2.1 * W + 7 * tk, stretchNote(Kw), txo(0.56, INK3, "end"));
  return d.out(PAD);
}

std::string goreCut(const K::GoreModel& g, const K::HeadCut& page, int segments, int gores,
                    const GoreCutOpt& o, const Fmt& f) {
  (void)segments;
  // Page coordinates are shifted left by cut, so the trimmed small end sits at x = 0. L is the
  // page length that is left after the trim.
  const double cut = page.cut.value_or(0), L = page.tot - cut;
  double W0 = 0;
  // W0 is taken from the page outline, not from g.w, so it includes any allowance drawn on the
  // page.
  for (const auto& p : page.outline) W0 = std::max(W0, std::fabs(p[1]));
  const double Kw = widthStretch(L, W0), W = Kw * W0;
  const double sp = std::max(L, 6 * W), tk = sp / 60;
  const Styles S = STY(sp);
  Dwg d;
  d.recScale(1, Kw);
  std::vector<Pt> outline;
  for (const auto& p : page.outline) outline.push_back({p[0] - cut, Kw * p[1]});
  d.poly(outline, S.net, true);
  d.line(0, 0, L, 0, S.axis);
  for (size_t i = 0; i < g.fromS.size(); ++i)
    if (g.fromS[i] > cut) d.line(g.fromS[i] - cut, -Kw * g.w[i], g.fromS[i] - cut, Kw * g.w[i], S.thin);
  const double xTotal = g.total - cut, hwEnd = Kw * g.w.back();
  // When the page has a big-end extension, a reference line marks where the net gore ends
  // (xTotal). The page then runs on to L.
  if (page.ext > 0) d.line(xTotal, -hwEnd, xTotal, hwEnd, REF(sp));
  std::vector<Pt> ring = outline;
  // The first point is repeated so the hover zone also covers the closing edge.
  if (!ring.empty()) ring.push_back(ring.front());
  d.hot(segsOf(ring), "封头下料页（每页一样，共 " + count(gores) + " 页）",
        {{"单页总长（含大头加口）", f(page.tot)},
         {"内圆截取长", f(cut)},
         {"下料页长", f(L)},
         {"大头宽（含口）", f(page.bigW)},
         {"小头宽", f(page.cutW)}});
  if (o.holes) {
    const Style hole{"fill=\"none\" stroke=\"var(--mark)\" stroke-width=\"" + n3(sp / 400) + "\"", "cut"};
    for (const K::HoleRow& r : page.holes) {
      const double x = r.x - cut;
      // A mid hole is located from the trim line and the big end. A row hole is located from the
      // big end and its distance to the edge.
      const Rows rows = r.mid
                            ? Rows{{"距小头截取线", f(x)}, {"距大头", f(r.d)}, {"孔径", f(o.hd)}}
                            : Rows{{"距大头", f(r.d)}, {"距边沿（沿排线）", f(r.w - r.y)}, {"孔径", f(o.hd)}};
      const std::string title = r.mid ? "小头居中孔" : "第 " + count(r.k) + " 排孔";
      // A mid hole is one circle on the axis. A row hole is a mirrored pair at ±y.
      const std::vector<double> ys = r.mid ? std::vector<double>{0} : std::vector<double>{r.y, -r.y};
      for (double y : ys) {
        d.circle(x, Kw * y, o.hd / 2, hole);
        d.hot({}, title, rows, {{x, Kw * y}});
      }
    }
  }
  d.dim(0, 2.1 * W, L, 2.1 * W, "下料页长 " + f(L), dmo(1.3, 1));
  const double hb = Kw * page.bigW / 2;
  d.dim(L + 1.8 * tk, hb, L + 1.8 * tk, -hb, "大头宽 " + f(page.bigW), dmo(-1.3, 2, true));
  // This dimension spans the extension between the net big end (xTotal) and the page end (L).
  if (page.ext > 0) d.dim(xTotal, -1.5 * W, L, -1.5 * W, "大头加口 " + f(page.ext), dmo(-1.3, 3));
  // The hole spacing dimension is measured between the first two holes, so it needs at least two
  // of them.
  if (o.holes && page.holes.size() >= 2)
    d.dim(page.holes[1].x - cut, -2.3 * W, page.holes[0].x - cut, -2.3 * W, "孔距 " + f(page.s),
          dmo(-1.3, 4));
  d.txt(0, -3.1 * W, "小头（剪掉内圆后）", txo(0.66, ACCENT, "start"));
  d.txt(L, -3.1 * W, "大头", txo(0.66, ACCENT, "end"));
  if (Kw > 1) d.txt(L, 2.1 * W + 7 * tk, stretchNote(Kw), txo(0.56, INK3, "end"));
  return d.out(PAD);
}

}  // namespace sm::drawing::fig
