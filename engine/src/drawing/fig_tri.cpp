// The eccentric reducer developed by triangulation: true-length lines,
// diagonals and their images on the folded half.
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

// Generator i belongs to station 13 - i, so generator 0 is station 13 and generator 12 is station
// 1.
constexpr int LAST = 12;  // generators 0…12: stations 13 down to 1

Seg segOf(const Pt& a, const Pt& b) { return {a[0], a[1], b[0], b[1]}; }

// Stations are 15° apart starting at 0°: station 1 is 0° and station 13 is 180°.
std::string degrees(int station) { return count(15 * (station - 1)) + "°"; }

}  // namespace

// Draws the triangulated reducer flat: the outline with allowances, and the bare net when any
// allowance is nonzero. It also draws the seam lines for splitting into parts, each true-length
// line and diagonal with its reflected copy, and the arc dimensions at both ends.
std::string tri(const K::TriModel& m, const K::Allowances& a, const std::optional<K::TriFlat>& given,
                int parts, const Fmt& f) {
  const K::TriFlat t = given ? *given : K::triFlatGeometry(m, a);
  const double sp = std::max(1.2 * m.R, 1.2 * m.lines[LAST]), tk = sp / 60;
  const Styles S = STY(sp);
  Dwg d;
  auto line = [&](const Pt& p, const Pt& q, const Style& st,
                  const std::optional<std::string>& lyr = std::nullopt) {
    d.line(p[0], p[1], q[0], q[1], st, lyr);
  };
  d.poly(t.outline, S.net, true);
  if (a.ab != 0 || a.as != 0 || a.lap != 0) {
    std::vector<Pt> net = t.B;
    net.insert(net.end(), t.S.rbegin(), t.S.rend());
    d.poly(net, REF(sp), true);
  }
  // The first point is repeated at the end so that segsOf also yields the closing edge.
  std::vector<Pt> ring = t.outline;
  if (!ring.empty()) ring.push_back(ring.front());
  d.hot(segsOf(ring), "加口后外轮廓（切割线）",
        {{"大头加口", f(a.ab)}, {"小头加口", f(a.as)}, {"环缝搭节（两边各）", f(a.lap)}});
  for (int k = 1; k < parts; ++k) {
    // Seam k falls at index round(Lz * k / parts). For example, with Lz 24 and 3 parts, the seams
    // are at indices 8 and 16.
    const int i = static_cast<int>(K::round(static_cast<double>(t.Lz) * k / parts));
    line(t.B[i], t.S[i], S.seam, NO_LAYER);
    // Indices past 12 go on round the far side. Index 16 is station 37 - 16 = 21.
    const int station = i <= LAST ? 13 - i : 37 - i;
    const int mirrored = station > 13 ? 26 - station : station;
    d.hot({segOf(t.B[i], t.S[i])}, "第 " + count(k + 1) + " 片接缝 · 站 " + count(station),
          {{"长度", f(m.lines[mirrored - 1])}, {"角度", dec(15.0 * (station - 1), 1) + "°"}});
  }
  for (int i = 0; i <= LAST; ++i) {
    const int s = 13 - i;
    const double len = m.lines[s - 1];
    const std::string no = count(s);
    if (i == 0)
      line(t.big[i], t.small[i], S.seam, NO_LAYER);
    else
      line(t.big[i], t.small[i], S.thin);
    d.hot({segOf(t.big[i], t.small[i])}, "实长线 " + no,
          {{"长度", f(len)}, {"加口后", f(len + a.ab + a.as)}, {"角度", degrees(s)}});
    // Generator 0 has no earlier small-end point, so it gets no diagonal.
    if (i == 0) continue;
    const std::string diag = f(m.diag[s - 1]);
    line(t.big[i], t.small[i - 1], S.thin);
    d.hot({segOf(t.big[i], t.small[i - 1])}, "对角线 " + no + "（大" + no + "→小" + count(s + 1) + "）",
          {{"长度", diag}});
    // t.ref maps points onto the folded half. The diagonal drawn there has the same length.
    const Pt rb = t.ref(t.big[i]), rs0 = t.ref(t.small[i - 1]);
    line(rb, rs0, S.thin);
    d.hot({segOf(rb, rs0)}, "对角线 " + no + "（折过去那半）", {{"长度", diag}});
    // The last true-length line gets no copy on the folded half.
    if (i < LAST) {
      const Pt rs = t.ref(t.small[i]);
      line(rb, rs, S.thin);
      d.hot({segOf(rb, rs)}, "实长线 " + no + "（折过去那半）", {{"长度", f(len)}, {"角度", degrees(s)}});
    }
  }
  d.hot(segsOf(t.B), "大头边", {{"大头 24 平分", f(m.arcB)}, {"大头周长", f(24 * m.arcB)}});
  d.hot(segsOf(t.S), "小头边", {{"小头 24 平分", f(m.arcS)}, {"小头周长", f(24 * m.arcS)}});
  const Pt b12 = t.big[LAST], b11 = t.big[LAST - 1], s12 = t.small[LAST], s11 = t.small[LAST - 1];
  // The sign from awayS, taken against the origin, sets which side both offsets of the big-end arc
  // dimension go.
  const double sb = awayS(b12[0], b12[1], b11[0], b11[1], 0, 0);
  d.dim(b12[0], b12[1], b11[0], b11[1], "大头 24 平分 " + f(m.arcB), dmo(1.3 * sb, 1, true, 1.6 * sb));
  const double ss = awayS(s12[0], s12[1], s11[0], s11[1], 0, 0);
  d.dim(s12[0], s12[1], s11[0], s11[1], "小头 24 平分 " + f(m.arcS), dmo(-1.3 * ss, 2, true, -1.6 * ss));
  d.dim(t.big[0][0], t.big[0][1], t.small[0][0], t.small[0][1], "中线（实长线 13） " + f(m.lines[LAST]),
        dmo(-1.3, 3, true));
  // The station 1 label sits at 1.04 times the end point's y, just beyond the last big-end point.
  d.txt(b12[0], 1.04 * b12[1], "站 1（斜侧）", txo(0.62, ACCENT, "middle", 0.4));
  d.txt(t.big[0][0], t.big[0][1] - tk, "站 13（垂直侧）", txo(0.62, ACCENT, "middle", 0.4));
  return d.out(PAD);
}

}  // namespace sm::drawing::fig
