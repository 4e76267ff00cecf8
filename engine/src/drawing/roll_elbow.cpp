/*
 * Builds rolled-tube meshes: tubeRows and stadiumPt map developed length onto a circle or a
 * stadium, and the flat and formed rows go to morphRows at blend tau. elbowSetFaces lays each
 * elbow page flat and, formed, wraps its columns round the tube and mitres them about the bend,
 * page i turned by 2·i·th.
 */
#include <algorithm>
#include <cmath>

#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {
namespace {

constexpr double TWO_PI = 2 * M_PI;
// Cells round a whole elbow, whatever its part count.
constexpr int SET_STEPS_ROUND = 48;
// Beyond this the mitre tangent runs away; the page edge is no longer drawn true.
constexpr double MITRE_CLAMP = 1.4;

// Missing entries read as 0, so a height list shorter than the positions leaves the rest on the
// base row.
double at(const std::vector<double>& v, size_t k) { return k < v.size() ? v[k] : 0; }

}  // namespace

std::pair<Rows3, Rows3> tubeRows(double r, double C, const std::vector<double>& xs,
                                 const std::vector<double>& hs) {
  Rows3 flat(2), formed(2);
  for (size_t j = 0; j < xs.size(); ++j) {
    // th runs from -π at x = 0 to π at x = C, so the seam falls at the bottom (0, -r) and x = C/2
    // at the top (0, r).
    const double x = xs[j], h = at(hs, j), th = TWO_PI * x / C - M_PI;
    flat[0].push_back({x, 0, 0});
    flat[1].push_back({x, h, 0});
    formed[0].push_back({r * std::sin(th), r * std::cos(th), 0});
    formed[1].push_back({r * std::sin(th), r * std::cos(th), h});
  }
  return {flat, formed};
}

Mesh elbowMesh(const sm::kernel::ElbowFigureOptions& o, double tau) {
  // Without C the circumference is the span of the positions, 0 when there are none; without r it
  // follows from C.
  const double C = o.C.value_or(o.pos.empty() ? 0 : o.pos.back() - o.pos.front());
  const double r = o.r.value_or(C / TWO_PI);
  const auto [flat, formed] = tubeRows(r, C, o.pos, o.hi);
  Mesh m{morphRows(flat, formed, tau), {}};
  m.opt.seg = true;
  return m;
}

std::array<double, 2> stadiumPt(double r, double ext, double s) {
  const double e = ext / 2, a = M_PI * r;
  // The walk starts mid top straight at (0, r) heading -x, rounds the left end, crosses the bottom
  // and rounds the right; r = 1, ext = 2 reaches (-1, -1) at s = 1 + π and (0, 1) again at 4 + 2π.
  if (s <= e) return {-s, r};
  if (s <= e + a) {
    const double al = M_PI / 2 + (s - e) / r;
    return {-e + r * std::cos(al), r * std::sin(al)};
  }
  if (s <= e + a + ext) return {s - 2 * e - a, -r};
  if (s <= e + 2 * a + ext) {
    const double be = 3 * M_PI / 2 + (s - e - a - ext) / r;
    return {e + r * std::cos(be), r * std::sin(be)};
  }
  return {e - (s - e - 2 * a - ext), r};
}

Mesh stadiumMesh(const sm::kernel::ElbowFigureOptions& o, double tau) {
  const double r = o.Cb.value_or(0) / TWO_PI, ext = o.ext.value_or(0);
  Rows3 flat(2), formed(2);
  for (size_t k = 0; k < o.pos.size(); ++k) {
    const double s = o.pos[k], hi = at(o.hi, k), lo = o.lo ? at(*o.lo, k) : 0;
    const auto [x, y] = stadiumPt(r, ext, s);
    flat[0].push_back({s, -lo, 0});
    flat[1].push_back({s, hi, 0});
    formed[0].push_back({x, y, -lo});
    formed[1].push_back({x, y, hi});
  }
  Mesh m{morphRows(flat, formed, tau), {}};
  m.opt.seg = true;
  return m;
}

std::vector<PolyFace> elbowSetFaces(const sm::kernel::ElbowSet& set, const ElbowAxis& ax, double tau) {
  std::vector<PolyFace> faces;
  const int P = static_cast<int>(set.pages.size()), n = ax.n;
  if (n < 1 || P < 1 || set.xs.size() < static_cast<size_t>(n) + 1) return faces;
  // Cells per column keep about 48 round the tube: n = 4 gives 12, n = 5 gives ceil(9.6) = 10.
  const int steps = std::max(1, static_cast<int>(std::ceil(static_cast<double>(SET_STEPS_ROUND) / n)));
  for (int i = 0; i < P; ++i) {
    const auto& page = set.pages[static_cast<size_t>(i)];
    if (page.top.size() < static_cast<size_t>(n) + 1 || page.bot.size() < static_cast<size_t>(n) + 1)
      continue;
    const double mid = i == 0 ? 0 : i == P - 1 ? 2 * ax.th * (P - 1) : 2 * i * ax.th;
    const double ex = std::cos(mid), ey = std::sin(mid), tx = -std::sin(mid), ty = std::cos(mid);
    auto formed = [&](double kf, double y) {
      // m is the fractional column shifted by the page phase and a quarter turn, wrapped into [0,
      // n); it sets phi round the tube, and rp is that surface line's radius about the bend.
      const double m = std::fmod(std::fmod(kf + page.ph - n / 4.0, n) + n, n);
      const double phi = TWO_PI * m / n, rp = ax.R - ax.rho * std::cos(phi), yl = y - page.c;
      const bool tail = (i == 0 && yl < 0) || (i == P - 1 && yl > 0);
      // Other points move along the page tangent by rp·tan(yl/rp), the angle clamped to ±1.4 so
      // tan stays near 5.8 at most; the first page below c and the last above it run straight on.
      const double s = tail ? yl : rp * std::tan(std::clamp(yl / rp, -MITRE_CLAMP, MITRE_CLAMP));
      return P3{rp * ex + s * tx, rp * ey + s * ty, ax.rho * std::sin(phi)};
    };
    auto point = [&](double kf, double x, double y) {
      return lerp3({x - set.W / 2, y - set.len / 2, 0}, formed(kf, y), tau);
    };
    for (int k = 0; k < n; ++k) {
      const auto K = static_cast<size_t>(k);
      const double x0 = set.xs[K], x1 = set.xs[K + 1];
      for (int q = 0; q < steps; ++q) {
        const double f0 = static_cast<double>(q) / steps, f1 = static_cast<double>(q + 1) / steps;
        auto mix = [&](const std::vector<double>& v, double f) { return v[K] + (v[K + 1] - v[K]) * f; };
        const double xa = x0 + (x1 - x0) * f0, xb = x0 + (x1 - x0) * f1;
        faces.push_back({{point(k + f0, xa, mix(page.bot, f0)), point(k + f1, xb, mix(page.bot, f1)),
                          point(k + f1, xb, mix(page.top, f1)), point(k + f0, xa, mix(page.top, f0))},
                         1});
      }
    }
  }
  return faces;
}

}  // namespace sm::drawing
