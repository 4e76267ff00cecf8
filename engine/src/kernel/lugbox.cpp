/*
 * Works out a box set over a round pipe from the pipe's circumference. calcEarBox finds the pipe
 * radius, the box's top and its sloped walls as unit vectors, where a wall first meets the pipe,
 * the cap's arcs pressed in by the fold and compression allowances, and the flat sizes of belt,
 * sock and cap. earCapOutline and earCapFace then trace the cap from that model, and
 * earBoxNestingGeometry turns it into cut and bend records for the chosen piece. Every drawing
 * call needs a model from calcEarBox.
 */
#include "sheetmetal/kernel/lugbox.hpp"

#include <algorithm>
#include <cmath>

namespace sm::kernel {

namespace {

constexpr int CAP_OUTLINE_STEPS = 20;
constexpr int CAP_FACE_STEPS = 16;

// N + 1 points on the circle of radius r about the origin, from a0 to
// 180° − a0 (degrees): over the top of the pipe from right to left.
Polyline topArc(double r, double a0Deg, int N) {
  // The end angle mirrors a0 about the vertical, so the arc is symmetric: a0 = 30° runs to 150°.
  const double a1Deg = 180 - a0Deg;
  Polyline out;
  for (int k = 0; k <= N; ++k) {
    const double a = a0Deg + (a1Deg - a0Deg) * k / N;
    out.push_back({r * cosd(a), r * sind(a)});
  }
  return out;
}

// The fold's outer edge at the wall foot.
Pt foldFoot(const EarBoxModel& m) { return {m.W1[0] + m.cap.fold * m.nx, m.W1[1] + m.cap.fold * m.ny}; }

DrawingRecord line(const char* layer, Pt a, Pt b) { return {layer, false, {a, b}, {}, {}}; }

}  // namespace

EarBoxModel calcEarBox(const EarBoxInput& in) {
  EarBoxModel m;
  m.r = in.C / (2 * PI);
  const double y0 = m.r + in.H;
  m.yTop = y0;
  m.ht = in.topW / 2;
  // u points down the wall and outward, n is its outward normal: flare 3 and H 4 give wall 5, u =
  // (0.6, −0.8) and n = (0.8, 0.6).
  m.wall = std::sqrt(in.flare * in.flare + in.H * in.H);
  m.ux = in.flare / m.wall, m.uy = -in.H / m.wall;
  m.nx = in.H / m.wall, m.ny = in.flare / m.wall;

  // Down the wall from the top corner to its first contact with the pipe.
  const double a0 = m.ht * m.ux + y0 * m.uy;
  // Solves |(ht, y0) + t·u| = r, i.e. t² + 2·a0·t + (ht² + y0² − r²) = 0, taking the smaller root
  // as the first contact. With a negative discriminant the wall misses the pipe, wallHit is false
  // and t falls back to the point of closest approach.
  const double disc = a0 * a0 - (m.ht * m.ht + y0 * y0 - m.r * m.r);
  m.wallHit = !(disc < 0);
  const double t = -a0 - std::sqrt(std::max(0.0, disc));
  const double wx = m.ht + m.ux * t, wy = y0 + m.uy * t;
  m.tPipe = t;
  m.W1 = {wx, wy};

  // The cap's bottom arc and its fold line's arc, pressed kComp into the insulation.
  const double bx = wx - in.kComp;
  m.arcR = m.r - in.kFold - in.kComp;
  const double by = std::sqrt(std::max(0.0, m.arcR * m.arcR - bx * bx));
  const double fR = m.r - in.kComp;
  const double fy = std::sqrt(std::max(0.0, fR * fR - bx * bx));
  // The square roots above are clamped at zero, so capHit is what tells whether both arcs really
  // reach x = bx.
  m.capHit = m.arcR > 0 && std::abs(bx) <= m.arcR && fR > 0 && std::abs(bx) <= fR;

  const double ox = wx + in.kFold * m.nx;
  const double ty = y0 - in.kFold;
  // The x where the wall line, moved out by the fold along n, reaches the height ty.
  const double ex = m.ht + in.kFold * m.nx + m.ux * ((ty - (y0 + in.kFold * m.ny)) / m.uy);

  m.belt = {in.topW + 2 * t, in.length + 2 * in.kEnds, t, in.topW, in.length, in.kEnds};
  m.sock = {
      in.topW + 2 * t + 2 * in.kEnds, in.length + 2 * in.kSock, in.kEnds, in.length, in.kSock, in.length, t};
  EarCap& c = m.cap;
  c.arcR = m.arcR;
  // The cap arc spans 180° less twice the angle of its end point.
  c.arcDeg = 180 - 2 * std::atan2(by, bx) / RAD;
  c.topW = in.topW - 2 * (in.kFold + in.kComp);
  c.topY = m.yTop + in.kFold;
  c.cutX = m.ht - in.kFold - in.kComp;
  c.fold = in.kFold;
  c.foldEnd = {ex, ty};
  c.jogIn = {wx, wy};
  c.stepIn = {bx, wy};
  c.arcEnd = {bx, by};
  c.h = c.topY - by;
  c.w = 2 * ox;
  c.faceR = fR;
  c.faceEnd = {bx, fy};
  c.tuck = in.kFold + in.kComp;
  return m;
}

Polyline earCapOutline(const EarBoxModel& m, int n) {
  const EarCap& c = m.cap;
  const double bx = c.arcEnd[0], by = c.arcEnd[1], wx = c.jogIn[0], wy = c.jogIn[1];
  const auto [ox, oy] = foldFoot(m);
  const auto [ex, ty] = c.foldEnd;
  Polyline P = topArc(c.arcR, std::atan2(by, bx) / RAD, n);
  // After the arc runs right to left, the outline goes down the left side through the step, the
  // wall foot, the fold foot and fold end, across the top cut, and mirrors back down to (bx, wy),
  // straight below the arc's start.
  P.insert(P.end(), {{-bx, wy},
                     {-wx, wy},
                     {-ox, oy},
                     {-ex, ty},
                     {-c.cutX, c.topY},
                     {c.cutX, c.topY},
                     {ex, ty},
                     {ox, oy},
                     {wx, wy},
                     {bx, wy}});
  return P;
}

Polyline earCapFace(const EarBoxModel& m, int n) {
  const EarCap& c = m.cap;
  const double bx = c.faceEnd[0], fy = c.faceEnd[1], wx = c.jogIn[0], wy = c.jogIn[1];
  // The box's section, with only the bottom pressed a further kComp in;
  // the small step at ±bx joins the two.
  Polyline P = topArc(c.faceR, std::atan2(fy, bx) / RAD, n);
  P.insert(P.end(), {{-bx, wy}, {-wx, wy}, {-m.ht, m.yTop}, {m.ht, m.yTop}, {wx, wy}, {bx, wy}});
  return P;
}

// cap gives its outline as a cut and its face as a bend; sock takes its cut outline from the given
// plate and adds tab and wall bend lines; any other mode is the belt rectangle with two bend lines
// each way.
Records earBoxNestingGeometry(const EarBoxModel& m, const std::string& mode, const BandPlate& socketPlate) {
  if (mode == "cap")
    return {{"cut", true, earCapOutline(m, CAP_OUTLINE_STEPS), {}, {}},
            {"bend", true, earCapFace(m, CAP_FACE_STEPS), {}, {}}};
  if (mode == "sock") {
    const EarSock& s = m.sock;
    const double W = s.l, L = s.w, o = s.off;
    const double wallTop = s.tabL + m.tPipe, wallTop2 = s.tabL + m.tPipe + 2 * m.ht;
    return {{"cut", true, socketPlate.outline, {}, {}},     line("bend", {s.tabL, 0}, {s.tabL, L}),
            line("bend", {W - s.tabL, 0}, {W - s.tabL, L}), line("bend", {0, o}, {W, o}),
            line("bend", {0, o + s.tabH}, {W, o + s.tabH}), line("bend", {wallTop, 0}, {wallTop, L}),
            line("bend", {wallTop2, 0}, {wallTop2, L})};
  }
  const EarBelt& b = m.belt;
  const double W = b.w, L = b.l;
  return {{"cut", true, {{0, 0}, {W, 0}, {W, L}, {0, L}}, {}, {}},
          line("bend", {b.wall, 0}, {b.wall, L}),
          line("bend", {b.wall + b.top, 0}, {b.wall + b.top, L}),
          line("bend", {0, b.end}, {W, b.end}),
          line("bend", {0, b.end + b.box}, {W, b.end + b.box})};
}

}  // namespace sm::kernel
