// Elbow pages: the unfolding curve of one page, and the whole set on one strip.
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

constexpr int MAX_HEIGHT_STRETCH = 60;

std::vector<Pt> stretched(const K::Polyline& p, double k) {
  std::vector<Pt> out;
  out.reserve(p.size());
  for (const auto& q : p) out.push_back({q[0], q[1] * k});
  return out;
}

Style lapBand() { return fillOnly("var(--accent)", "fill-opacity=\"0.15\""); }

}  // namespace

std::string profile(const ProfileFig& p, const Fmt& f) {
  const K::ProfileSpec& s = p.spec;
  const K::PageOutline flat = K::profileFlatGeometry(s);
  const double L = flat.L;
  const int n = flat.n;
  double mh = 1e-9;
  for (double v : s.hi) mh = std::max(mh, std::fabs(v));
  if (s.lo)
    for (double v : *s.lo) mh = std::max(mh, std::fabs(v));
  // Heights are stretched by a whole factor when the largest height mh is under a quarter of the
  // length: L 1000 and mh 20 give floor(12.5) = 12, mh 2 gives 125, capped at 60; mh starts at
  // 1e-9 so an all-zero profile cannot divide by zero.
  const double Kh =
      4 * mh > L ? 1 : std::min<double>(MAX_HEIGHT_STRETCH, std::max(1.0, std::floor(L / (4 * mh))));
  const double sp = std::max(L, 2.2 * mh * Kh), tk = sp / 60;
  const Styles S = STY(sp);
  Dwg d;
  d.recScale(1, Kh);
  for (const auto& c : flat.cuts) d.poly(stretched(c, Kh), S.net, true);
  // Each end lap is shaded between its net line, the first two bend polylines taken as entry then
  // exit, and the flat's outer edge on that side.
  if (flat.endLap > 0) {
    const char* names[] = {"入口搭接净线", "出口搭接净线"};
    for (size_t e = 0; e < flat.bends.size() && e < 2; ++e) {
      const std::vector<Pt> b = stretched(flat.bends[e], Kh);
      const double x = b.front()[0], y0 = std::min(b.front()[1], b.back()[1]),
                   y1 = std::max(b.front()[1], b.back()[1]);
      const double xo = e == 0 ? flat.left : flat.right;
      d.poly({{std::min(x, xo), y0}, {std::max(x, xo), y0}, {std::max(x, xo), y1}, {std::min(x, xo), y1}},
             lapBand(), true);
      d.poly(b, S.bend);
      d.hot(segsOf(b), names[e], {{"搭接余量", f(flat.endLap)}, {"净周长", f(L)}});
    }
  }
  d.line(0, 0, L, 0, S.axis);
  // Numbers every station up to 30 stations, every second up to 60, every fourth beyond; 45
  // stations label 0, 2, 4 and so on.
  const int step = n > 60 ? 4 : n > 30 ? 2 : 1;
  // Stations stop at n or at the end of pos, whichever comes first; idx maps a station to its
  // height index j, hi is drawn upward at negative y and lo at Kh times its value.
  for (int k = 0; k <= n && k < static_cast<int>(s.pos.size()); ++k) {
    const int j = s.idx[k];
    const double x = s.pos[k], top = -Kh * s.hi[j], low = s.lo ? Kh * (*s.lo)[j] : 0;
    d.line(x, low, x, top, S.thin);
    Rows rows{{p.name, f(s.hi[j])}};
    if (s.lo && p.nameLo) rows.push_back({*p.nameLo, f((*s.lo)[j])});
    if (p.extra)
      if (auto more = p.extra(j)) rows.insert(rows.end(), more->begin(), more->end());
    rows.push_back({"距起点", f(x)});
    d.hot({{x, low, x, top}}, p.label(j) + (k == 0 || k == n ? "（起止）" : ""), rows);
    if (k % step == 0) {
      const std::string tag = p.tag ? p.tag(j) : "";
      d.txt(x, std::min(top, 0.0), tag.empty() ? count(j + 1) : tag, txo(0.55, INK3, "middle", -1.1));
    }
  }
  // The dimensions sit below the lowest point of the stretched bottom edge, taken as 0 when it
  // stays above the axis.
  double lowest = 0;
  for (const auto& q : flat.bot) lowest = std::max(lowest, q[1] * Kh);
  const double yB = lowest + 2.4 * tk;
  // jm is the first index with the greatest absolute height, used for the height dimension at the
  // right.
  int jm = 0;
  for (size_t j = 0; j < s.hi.size(); ++j)
    if (std::fabs(s.hi[j]) > std::fabs(s.hi[jm])) jm = static_cast<int>(j);
  d.dim(flat.left, yB, flat.right, yB, "下料全长 " + f(L + 2 * flat.endLap), dmo(1.3, 1));
  // The pitch dimension spans x 0 to the second station, and is 0 when there is only one.
  const double pitch = s.pos.size() > 1 ? s.pos[1] : 0;
  d.dim(0, yB + 3.2 * tk, pitch, yB + 3.2 * tk, p.firstName.value_or("份距") + " " + f(pitch), dmo(1.3, 2));
  if (flat.drop > 0)
    d.dim(flat.left - 2.8 * tk, 0, flat.left - 2.8 * tk, Kh * flat.drop, "边加口 " + f(flat.drop),
          dmo(-1.3, 4, true));
  // Drawn at the stretched height but labelled with the real value, as the note below states.
  d.dim(flat.right + 2.8 * tk, 0, flat.right + 2.8 * tk, -Kh * s.hi[jm], "最大 " + f(s.hi[jm]),
        dmo(1.3, 3, true));
  if (Kh > 1)
    d.txt(L, yB + 6.4 * tk, "高度方向放大 " + count(Kh) + " 倍显示，标注为实际尺寸", txo(0.56, INK3, "end"));
  return d.out(PAD);
}

// Y flips heights and puts S.y0 at 0; a supplied cutGeo replaces the computed layout, closed
// records drawing as net and open ones as seams, all on the cut layer that out() hides under a
// screen cut overlay.
std::string elbowSet(const ElbowSetFig& o, const Fmt& f) {
  const K::ElbowSet& S = o.set;
  const double W = S.W, seam = o.seam, len = S.len;
  const double sp = 1.12 * std::max(W + 2 * seam, len), tk = sp / 60;
  const Styles st = STY(sp);
  auto Y = [&](double v) { return -(v - S.y0); };
  const K::Records cuts = o.cutGeo ? *o.cutGeo : K::elbowSetFlatGeometry(S, o.n, seam);
  Dwg d;
  for (const auto& r : cuts) {
    if (r.c)
      d.poly(r.p, st.net, true, "cut");
    else
      d.poly(r.p, st.seam, false, "cut");
  }
  // For each end, a lap band from y0 to y1, and on every page a net line at x 0 or W between that
  // page's bottom and top at the first or last station.
  if (seam > 0 && !S.xs.empty()) {
    const double top = Y(S.y1), base = Y(S.y0);
    const struct {
      double x0, x1, at;
      size_t k;
      const char* name;
    } ends[] = {{-seam, 0, 0, 0, "入口"}, {W, W + seam, W, S.xs.size() - 1, "出口"}};
    for (const auto& e : ends) {
      d.poly({{e.x0, top}, {e.x1, top}, {e.x1, base}, {e.x0, base}}, lapBand(), true);
      for (const auto& page : S.pages) {
        const double yb = Y(page.bot[e.k]), yt = Y(page.top[e.k]);
        d.line(e.at, yb, e.at, yt, st.bend);
        d.hot({{e.at, yb, e.at, yt}}, std::string(e.name) + "搭接净线",
              {{"搭接余量", f(seam)}, {"净周长", f(W)}});
      }
    }
  }
  for (const auto& page : S.pages) {
    TxtOpt t = txo(0.62, ACCENT_INK);
    t.w = 700;
    d.txt(W / 2, Y(page.c), page.name + (page.ph ? " · 接缝在另一侧" : ""), t);
    std::vector<Pt> edge;
    // Start at opposite extremes so any station's height replaces them.
    double hiH = -1e300, loH = 1e300;
    for (size_t k = 0; k < S.xs.size() && k < page.top.size(); ++k) {
      edge.push_back({S.xs[k], Y(page.top[k])});
      hiH = std::max(hiH, page.top[k] - page.bot[k]);
      loH = std::min(loH, page.top[k] - page.bot[k]);
    }
    d.hot(segsOf(edge), page.name + " 上沿",
          {{"本页最高", f(hiH)}, {"本页最低", f(loH)}, {"接缝位置", page.ph ? "另一侧侧面" : "侧面"}});
  }
  d.dim(-seam, 2.4 * tk, W + seam, 2.4 * tk, "裁切宽（净周长 " + f(W) + "） " + f(W + 2 * seam), dmo(1.3, 1));
  const double xr = W + seam + 2.4 * tk;
  d.dim(xr, 0, xr, -len, "料长 " + f(len), dmo(-1.3, 2, true));
  if (o.edge > 0 && !S.pages.empty())
    d.dim(-2.4 * tk, 0, -2.4 * tk, Y(S.pages.front().c), "边加口 " + f(o.edge), dmo(1.3, 3, true));
  // Shared cuts take precedence over a page gap; otherwise the pages are cut separately.
  const std::string how = S.allShared     ? "相邻页切线共用：一刀两用，零废料"
                          : S.pageGap > 0 ? "页间留 " + f(S.pageGap) + "，逐页独立切割"
                                          : "相邻页切线不共用：各页独立切割";
  d.txt(W / 2, 8.2 * tk, how + "　共 " + count(static_cast<double>(S.pages.size())) + " 页", txo(0.58, INK2));
  return d.out(PAD);
}

}  // namespace sm::drawing::fig
