// Flat blanks that need no development: the circle, the joined plate and the
// triangle solved from three of its values.
#include <algorithm>
#include <cmath>

#include "fig_common.hpp"

namespace sm::drawing::fig {
namespace {

namespace K = sm::kernel;

// CIRCLE_ZONE_STEPS sets the number of chords in the circle's hover ring.
constexpr int CIRCLE_ZONE_STEPS = 72;
// ANGLE_ARC_POINTS sets the number of points in each angle arc.
constexpr int ANGLE_ARC_POINTS = 17;

// The result is a copy with the first point repeated, so the hover segments include the closing
// edge.
std::vector<Pt> closedRing(const std::vector<Pt>& pts) {
  std::vector<Pt> r = pts;
  if (!r.empty()) r.push_back(r.front());
  return r;
}

}  // namespace

// Only R sets the geometry. D and C are printed as given and are not checked against R.
std::string positiveCircle(double D, double C, double R, const Fmt& f) {
  const double sp = 2.6 * R, tk = sp / 60;
  const Styles S = STY(sp);
  Dwg d;
  d.circle(0, 0, R, S.net);
  d.line(-1.16 * R, 0, 1.16 * R, 0, S.axis);
  d.line(0, -1.16 * R, 0, 1.16 * R, S.axis);
  std::vector<Pt> ring;
  // With i running to the step count inclusive, the last point equals the first. That gives 73
  // points and a closed ring.
  for (int i = 0; i <= CIRCLE_ZONE_STEPS; ++i) {
    const double a = 2 * K::PI * i / CIRCLE_ZONE_STEPS;
    ring.push_back({R * std::cos(a), R * std::sin(a)});
  }
  d.hot(segsOf(ring), "正圆", {{"直径", f(D)}, {"周长", f(C)}, {"半径", f(R)}});
  d.dim(-R, -R - 3.2 * tk, R, -R - 3.2 * tk, "直径 " + f(D), dmo(-1.3, 1));
  TxtOpt phi = txo(0.9, ACCENT_INK);
  phi.w = 700;
  d.txt(0, 0, "φ" + f(D), phi);
  d.txt(0, R + 4.6 * tk, "周长 " + f(C) + " · 半径 " + f(R), txo(0.7, INK2));
  return d.out(PAD);
}

std::string variablePlate(const K::VariablePlate& plate, const Fmt& f) {
  const double W = plate.W, H = plate.H, sp = 1.15 * std::max(W, H), tk = sp / 60;
  std::vector<Pt> pts;
  // y is negated, so the plate's length runs downward. The length dimension therefore goes from 0
  // to -H.
  for (const auto& p : plate.outline) pts.push_back({p[0], -p[1]});
  Dwg d;
  d.poly(pts, STY(sp).net, true);
  d.hot(segsOf(closedRing(pts)), "可变平板合并外轮廓",
        {{"总宽", f(W)}, {"总长", f(H)}, {"有效板数", count(plate.parts)}});
  d.dim(0, 2.4 * tk, W, 2.4 * tk, "总宽 " + f(W), dmo(1.3, 1));
  d.dim(W + 2.4 * tk, 0, W + 2.4 * tk, -H, "总长 " + f(H), dmo(-1.3, 2, true));
  return d.out(PAD);
}

std::string arbTriangle(const TriangleFig& t, const Fmt& f) {
  const double sp = std::max({t.A, t.B, t.C}), tk = sp / 60;
  // Vertex y values are negated the same way as the plate outline.
  const Pt E{t.vE[0], -t.vE[1]}, F{t.vF[0], -t.vF[1]}, G{t.vG[0], -t.vG[1]};
  Dwg d;
  d.poly({E, F, G}, STY(sp).net, true);

  struct Side {
    const char* name;
    double len;
    Pt a, b, opp;
    const char* oppName;
    double oppAngle;
  };
  // Each side is paired with its opposite vertex: A is FG opposite E, B is GE opposite F, and C is
  // EF opposite G.
  const Side sides[] = {
      {"A", t.A, F, G, E, "E", t.E}, {"B", t.B, G, E, F, "F", t.F}, {"C", t.C, E, F, G, "G", t.G}};
  int n = 1;
  for (const Side& s : sides) {
    // The factor from awayS multiplies both the label side and the offset, so the two flip
    // together.
    const double k = awayS(s.a[0], s.a[1], s.b[0], s.b[1], s.opp[0], s.opp[1]);
    DimOpt o = dmo(1.3 * k, n++, false, 1.7 * k);
    o.s2 = 0.72;
    d.dim(s.a[0], s.a[1], s.b[0], s.b[1], std::string(s.name) + " 边 " + f(s.len), o);
    d.hot({{s.a[0], s.a[1], s.b[0], s.b[1]}}, std::string(s.name) + " 边",
          {{"长度", f(s.len)}, {std::string("对角 ") + s.oppName, dec(s.oppAngle, 2) + "°"}});
  }

  struct Corner {
    const char* name;
    Pt v, p, q;
    double angle;
  };
  const Corner corners[] = {{"E", E, F, G, t.E}, {"F", F, G, E, t.F}, {"G", G, E, F, t.G}};
  const Style arcStyle{"fill=\"none\" stroke=\"var(--mark)\" stroke-width=\"" + n3(sp / 280) + "\"", "mark"};
  for (const Corner& c : corners) {
    const double ap = std::atan2(c.p[1] - c.v[1], c.p[0] - c.v[0]);
    const double aq = std::atan2(c.q[1] - c.v[1], c.q[0] - c.v[0]);
    // Wrapping the sweep into [-π, π] takes the shorter turn. For a triangle, that is the interior
    // angle. For example, ap = 170° and aq = -170° give -340°, which becomes +20°.
    double sweep = aq - ap;
    while (sweep > K::PI) sweep -= 2 * K::PI;
    while (sweep < -K::PI) sweep += 2 * K::PI;
    // The arc radius is 24% of the shorter adjacent edge, so the arc stays inside the triangle's
    // corner.
    const double r = 0.24 * std::min(std::hypot(c.p[0] - c.v[0], c.p[1] - c.v[1]),
                                     std::hypot(c.q[0] - c.v[0], c.q[1] - c.v[1]));
    std::vector<Pt> arc;
    for (int i = 0; i < ANGLE_ARC_POINTS; ++i) {
      const double a = ap + sweep * i / (ANGLE_ARC_POINTS - 1);
      arc.push_back({c.v[0] + r * std::cos(a), c.v[1] + r * std::sin(a)});
    }
    d.poly(arc, arcStyle);
    const double mid = ap + sweep / 2;
    // The label sits on the angle's bisector at 1.8 times the arc radius, just outside the arc.
    const Pt at{c.v[0] + 1.8 * r * std::cos(mid), c.v[1] + 1.8 * r * std::sin(mid)};
    const std::string value = dec(c.angle, 2) + "°";
    TxtOpt o = txo(0.68, MARK);
    o.w = 700;
    d.txt(at[0], at[1], std::string(c.name) + " 角 " + value, o);
    d.hot(segsOf(arc), std::string(c.name) + " 角", {{"角度", value}}, {at});
  }
  const double x0 = std::min({E[0], F[0], G[0]}), x1 = std::max({E[0], F[0], G[0]});
  // The footnote goes 5.2 tk beyond the largest y among the vertices.
  const double yLow = std::max({E[1], F[1], G[1]});
  d.txt((x0 + x1) / 2, yLow + 5.2 * tk, "A / B / C 为边长，E / F / G 为对应角：E 对 A、F 对 B、G 对 C",
        txo(0.6, INK2));
  return d.out(PAD);
}

}  // namespace sm::drawing::fig
