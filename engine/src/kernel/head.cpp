#include "sheetmetal/kernel/head.hpp"

#include <algorithm>
#include <cmath>

namespace sm::kernel {

namespace {

constexpr double BEYOND = 1e-9;  // a point this far past a line lies beyond it
constexpr int HOLE_STEPS = 24;   // hole polygons: 15° steps, first point repeated

// The inner circle's trim: linear within the first segment that reaches the
// circle's radius, forming compensation included.
std::optional<double> holeCutOf(const GoreModel& g, double rh) {
  for (std::size_t m = 0; m + 1 < g.pts.size(); ++m)
    if (rh <= g.pts[m + 1].x)
      return g.fromS[m] + (rh - g.pts[m].x) * g.seg[m] / (g.pts[m + 1].x - g.pts[m].x);
  return std::nullopt;
}

// Half width at a distance x from the pole: the big end's beyond the rim,
// the pole's before it, linear over the segment that reaches x.
std::function<double(double)> halfWidthAlong(const GoreModel& g) {
  return [fromS = g.fromS, w = g.w, total = g.total](double x) {
    if (x >= total) return w.back();
    if (x <= 0) return w.front();
    std::size_t m = 0;
    while (m + 2 < fromS.size() && fromS[m + 1] < x) ++m;
    return w[m] + (w[m + 1] - w[m]) * (x - fromS[m]) / (fromS[m + 1] - fromS[m]);
  };
}

HoleRow pairRow(const HeadCut& c, const HeadCutParams& p, int k) {
  HoleRow r;
  r.k = k + 1;
  r.d = p.gap + k * c.s;
  r.x = c.tot - r.d;
  r.w = c.wAt(r.x);
  r.y = r.w - p.gap;
  const double cut = c.cut.value_or(0);
  r.ok = r.x - p.hd / 2 > cut + BEYOND && r.y - p.hd / 2 > BEYOND && r.d - p.hd / 2 >= 0;
  return r;
}

// At the narrow end two holes would run into each other; one centred hole
// holds without tearing the edge.
HoleRow centredRow(const HeadCut& c, const HeadCutParams& p, int k) {
  HoleRow r;
  r.k = k;
  r.x = c.cut.value_or(0) + p.tip;
  r.w = c.wAt(r.x);
  r.y = 0;
  r.d = c.tot - r.x;
  r.mid = 1;
  r.ok = r.x + p.hd / 2 < c.tot && r.w - p.hd / 2 > BEYOND && p.tip - p.hd / 2 >= 0;
  return r;
}

Polyline pageOutline(const GoreModel& g, const HeadCut& c) {
  const double cut = c.cut.value_or(0);
  Polyline lower{{cut, -c.wAt(cut)}};
  for (std::size_t m = 0; m < g.fromS.size(); ++m)
    if (g.fromS[m] > cut + BEYOND) lower.push_back({g.fromS[m], -g.w[m]});
  if (c.ext > 0) lower.push_back({c.tot, -g.w.back()});
  Polyline out = lower;
  for (auto it = lower.rbegin(); it != lower.rend(); ++it) out.push_back({(*it)[0], -(*it)[1]});
  return out;
}

// A half width below zero puts the gore's two edges on the wrong sides of
// the centre line: the outline crosses itself and cannot be cut.
void refuseNegativeWidths(const Polyline& lowerEdge) {
  for (const Pt& q : lowerEdge)
    if (q[1] > BEYOND) throw KernelError(NEGATIVE_GORE_WIDTH);
}

DrawingRecord holeRecord(double cx, double cy, double r) {
  DrawingRecord rec{"cut", true, {}, std::array<double, 3>{cx, cy, r}, {}};
  for (int i = 0; i < HOLE_STEPS; ++i) rec.p.push_back({cx + r * cosd(15.0 * i), cy + r * sind(15.0 * i)});
  rec.p.push_back(rec.p.front());
  return rec;
}

}  // namespace

GoreModel calcHead(const HeadParams& p) {
  GoreModel g;
  g.R = p.C / (2 * PI);
  g.h = p.rise;
  g.gores = p.gores;
  for (int m = 0; m <= p.segs; ++m) {
    const double t = (PI / 2) * m / p.segs;  // a quarter ellipse, pole to rim
    g.pts.push_back({g.R * std::sin(t), g.h * std::cos(t)});
  }
  for (int m = 0; m < p.segs; ++m) {
    const HeadNode a = g.pts[static_cast<std::size_t>(m)], b = g.pts[static_cast<std::size_t>(m) + 1];
    const bool stretched = !p.sf || m < *p.sf;
    g.seg.push_back(std::hypot(b.x - a.x, b.y - a.y) + (stretched ? p.stretch : 0));
  }
  g.fromS.push_back(0);
  for (double s : g.seg) g.fromS.push_back(g.fromS.back() + s);
  g.total = g.fromS.back();
  for (double f : g.fromS) g.acc.push_back(g.total - f);
  // Proportional to the node's radius: the net half width at the rim is the
  // gore's share of the circumference; the small end is made narrower by nw.
  const double halfEq = p.C / p.gores / 2, nw = p.narrow;
  for (const HeadNode& n : g.pts) g.w.push_back(n.x * (halfEq + nw) / g.R + p.edge - nw);
  const double rh = p.hole / 2;
  g.holeCut = holeCutOf(g, rh);
  g.bigW = 2 * g.w.back();
  g.bigNet = p.C / p.gores;
  g.holeW = PI * p.hole / p.gores;
  g.smallW = 2 * (rh * (halfEq + nw) / g.R + p.edge - nw);
  return g;
}

HeadCut headCut(const GoreModel& g, const HeadCutParams& p) {
  HeadCut c;
  c.ext = p.ext;
  c.tip = p.tip;
  c.tot = g.total + p.ext;
  c.cut = g.holeCut;
  c.Lrem = c.tot - c.cut.value_or(0);
  c.s = p.hn > 0 ? c.Lrem / p.hn : 0;
  c.wAt = halfWidthAlong(g);
  // Rows run from the big end toward the small end, one pitch apart.
  const int pairs = std::max(0, p.tip > 0 ? p.hn - 1 : p.hn);
  for (int k = 0; k < pairs; ++k) c.rows.push_back(pairRow(c, p, k));
  if (p.tip > 0 && p.hn > 0) c.rows.push_back(centredRow(c, p, pairs + 1));
  std::copy_if(c.rows.begin(), c.rows.end(), std::back_inserter(c.holes),
               [](const HoleRow& r) { return r.ok; });
  c.outline = pageOutline(g, c);
  c.cutW = 2 * c.wAt(c.cut.value_or(0));
  c.bigW = 2 * g.w.back();
  return c;
}

Records headFlatGeometry(const GoreModel& g, const HeadCut& page, const HeadFlatOptions& o) {
  Records out;
  if (!o.cutView) {
    DrawingRecord gore{"cut", true, {}, {}, {}};
    for (std::size_t i = 0; i < g.w.size(); ++i) gore.p.push_back({g.fromS[i], -g.w[i]});
    refuseNegativeWidths(gore.p);
    for (std::size_t i = g.w.size(); i-- > 0;) gore.p.push_back({g.fromS[i], g.w[i]});
    out.push_back(gore);
    // The inner circle's trim crosses the gore; without an inner circle there
    // is nothing to trim and the line would only re-cut the tip. A machine
    // cuts what is on the cut layer, so the line ends at the gore's edges.
    if (g.holeCut && *g.holeCut > BEYOND) {
      const double reach = halfWidthAlong(g)(*g.holeCut);
      out.push_back({"cut", false, {{*g.holeCut, -reach}, {*g.holeCut, reach}}, {}, {}});
    }
    return out;
  }
  const double cut = page.cut.value_or(0);
  // The page outline is its lower edge followed by that edge mirrored.
  refuseNegativeWidths(Polyline(page.outline.begin(), page.outline.begin() + page.outline.size() / 2));
  DrawingRecord outline{"cut", true, {}, {}, {}};
  for (const Pt& q : page.outline) outline.p.push_back({q[0] - cut, q[1]});
  out.push_back(outline);
  if (!o.holes) return out;
  for (const HoleRow& r : page.holes) {
    if (r.mid) {
      out.push_back(holeRecord(r.x - cut, 0, o.hd / 2));
    } else {
      out.push_back(holeRecord(r.x - cut, r.y, o.hd / 2));
      out.push_back(holeRecord(r.x - cut, -r.y, o.hd / 2));
    }
  }
  return out;
}

}  // namespace sm::kernel
