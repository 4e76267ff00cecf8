/*
 * Shared 2D geometry and sequence helpers for the flat-pattern kernels. They cover point
 * arithmetic in P2, line intersection, signed area, bounding boxes, removal of near-duplicate
 * points, and placing a triangle's third vertex from two side lengths. affMap carries a flat
 * triangle onto a 3D one, and lapWrapValue interpolates a periodic table. The seq functions and
 * stadiumSeq list which station each generator uses, in page order. Tolerances are absolute, in
 * the caller's unit.
 */
#include "sheetmetal/kernel/common.hpp"

#include <algorithm>

#include "sheetmetal/number_text.hpp"

namespace sm::kernel {

namespace {
constexpr double MERGE_DISTANCE = 1e-9;  // consecutive points closer than this are one
constexpr double PARALLEL = 1e-12;       // cross products below this count as parallel
constexpr double SIDE_DISTANCE = 1e-9;   // a reference point this close to a base lies on it

// The result lies in [0, n) even for negative a: −3 mod 16 gives 13.
int positiveMod(int a, int n) { return ((a % n) + n) % n; }
}  // namespace

// Rounding goes through jsRound rather than std::round.
double round(double x) { return jsRound(x); }

std::vector<int> range(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i) out.push_back(i);
  return out;
}

namespace P2 {
Pt sub(Pt a, Pt b) { return {a[0] - b[0], a[1] - b[1]}; }
Pt add(Pt a, Pt b) { return {a[0] + b[0], a[1] + b[1]}; }
Pt mul(Pt a, double k) { return {a[0] * k, a[1] * k}; }
double dot(Pt a, Pt b) { return a[0] * b[0] + a[1] * b[1]; }
double cross(Pt a, Pt b) { return a[0] * b[1] - a[1] * b[0]; }
double len(Pt a) { return std::hypot(a[0], a[1]); }
// A zero vector comes back unchanged instead of dividing by zero.
Pt unit(Pt a) {
  const double l = len(a);
  return mul(a, 1.0 / (l == 0 ? 1.0 : l));
}
// Counter-clockwise rotation by t radians.
Pt rot(Pt a, double t) {
  const double c = std::cos(t), s = std::sin(t);
  return {a[0] * c - a[1] * s, a[0] * s + a[1] * c};
}
}  // namespace P2

// Intersects the lines p + t·d and q + s·e, solving for t with cross products. The parallel
// threshold is absolute, so very short direction vectors can also count as parallel.
std::optional<Pt> lineHit(Pt p, Pt d, Pt q, Pt e) {
  const double den = P2::cross(d, e);
  if (std::fabs(den) < PARALLEL) return std::nullopt;
  const double t = P2::cross(P2::sub(q, p), e) / den;
  return P2::add(p, P2::mul(d, t));
}

// Shoelace sum that closes the last point back to the first; it is positive for counter-clockwise
// outlines and 0 for an empty one.
double polyArea(const Polyline& P) {
  double s = 0;
  const size_t n = P.size();
  for (size_t i = 0; i < n; ++i) {
    const Pt& a = P[i];
    const Pt& b = P[(i + 1) % n];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return s / 2;
}

BBox bboxOf(const Polyline& P) {
  // An empty outline keeps these sentinels, which gives a negative width and height.
  double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
  for (const Pt& p : P) {
    x0 = std::min(x0, p[0]);
    y0 = std::min(y0, p[1]);
    x1 = std::max(x1, p[0]);
    y1 = std::max(y1, p[1]);
  }
  return {x0, y0, x1, y1, x1 - x0, y1 - y0};
}

// A run of points, each within MERGE_DISTANCE of its predecessor, collapses to its first point: 0,
// 0.6e−9 and 1.2e−9 keep only 0. The last point is never compared with the first.
Polyline dedupe(const Polyline& P) {
  Polyline out;
  for (size_t i = 0; i < P.size(); ++i) {
    // Each point is compared with its input predecessor, not the last kept one.
    if (i == 0 || P2::len(P2::sub(P[i], P[i - 1])) > MERGE_DISTANCE) out.push_back(P[i]);
  }
  return out;
}

Polyline cutPolyline(const Polyline& P, bool closed) {
  Polyline out = dedupe(P);
  // For a closed outline, a last point that coincides with the first is dropped as well.
  if (closed && out.size() > 1 && P2::len(P2::sub(out.back(), out.front())) <= MERGE_DISTANCE) out.pop_back();
  return out;
}

// Places the third vertex at distance L1 from p1 and L2 from p2: a is its foot along p1→p2 and h
// its height. Lengths that cannot reach clamp h to 0, which puts the vertex on the base line. p1 =
// (0,0), p2 = (4,0), L1 = 3 and L2 = 5 give (0, 3).
Pt placeTri(Pt p1, Pt p2, double L1, double L2, std::optional<Pt> prev) {
  const Pt dv = P2::sub(p2, p1);
  double d = P2::len(dv);
  if (d == 0) d = 1;
  const double a = (L1 * L1 - L2 * L2 + d * d) / (2 * d);
  const double h = std::sqrt(std::max(0.0, L1 * L1 - a * a));
  double side = 1;  // left: positive cross product
  // When prev lies off the base line, the new vertex goes on the opposite side, so a strip of
  // triangles laid out one after another does not fold back on itself.
  if (prev) {
    const double s = P2::cross(dv, P2::sub(*prev, p1)) / d;
    if (std::fabs(s) > SIDE_DISTANCE) side = s > 0 ? -1 : 1;
  }
  return {p1[0] + (dv[0] * a - dv[1] * h * side) / d, p1[1] + (dv[1] * a + dv[0] * h * side) / d};
}

// V notch on segment A→B at distance s from A. The base corners lie hw either side along the
// segment, and the apex lies dep along nIn, which is used as given and not normalised.
std::array<Pt, 3> vMark(Pt A, Pt B, double s, Pt nIn, double dep, double angDeg) {
  const Pt t = P2::unit(P2::sub(B, A));
  const Pt X = P2::add(A, P2::mul(t, s));
  const double hw = dep * std::tan(angDeg * RAD / 2);
  return {P2::sub(X, P2::mul(t, hw)), P2::add(X, P2::mul(nIn, dep)), P2::add(X, P2::mul(t, hw))};
}

// s and k are the coordinates of p along b − a and c − a, so a, b and c map exactly onto A, B and
// C, and other points extrapolate linearly. A zero denominator is replaced by 1e−12.
AffineMap affMap(Pt a, Pt b, Pt c, Pt3 A, Pt3 B, Pt3 C) {
  const Pt u = P2::sub(b, a), w = P2::sub(c, a);
  double den = P2::cross(u, w);
  if (den == 0) den = 1e-12;
  return [=](Pt p) -> Pt3 {
    const Pt r = P2::sub(p, a);
    const double s = P2::cross(r, w) / den;
    const double k = P2::cross(u, r) / den;
    Pt3 out;
    for (int i = 0; i < 3; ++i) out[i] = A[i] + s * (B[i] - A[i]) + k * (C[i] - A[i]);
    return out;
  };
}

// Linear interpolation in vals at positions xs, with xs.back() as the period. For example, xs =
// {0, 10, 20}, vals = {1, 3, 5} and x0 = 25 wrap to 5 and give 2.
double lapWrapValue(const std::vector<double>& vals, const std::vector<double>& xs, double x0) {
  if (vals.empty() || xs.empty()) return 0;
  const double L = xs.back();
  if (!(L > 0) || xs.size() < 2) return vals[0];
  double u = std::fmod(x0, L);
  if (u < 0) u += L;
  if (u >= L) u = 0;  // fmod of a tiny negative can round up to L
  size_t i = 0;
  while (i < xs.size() - 2 && xs[i + 1] < u) ++i;
  const double span = xs[i + 1] - xs[i];
  const double t = (u - xs[i]) / (span == 0 ? 1 : span);
  return vals[i] + (vals[i + 1] - vals[i]) * t;
}

// Station index (0 to n/2) for each of the n + 1 generators, starting a quarter turn round; n = 16
// gives 4,3,2,1,0,1,…,8,7,6,5,4.
std::vector<int> seqSide(int n) {
  std::vector<int> out;
  for (int k = 0; k <= n; ++k) {
    const int m = positiveMod(k - n / 4, n);
    out.push_back(std::min(m, n - m));
  }
  return out;
}

// Values run from n/4 down to 0 and back within each half turn; n = 16 gives 4,3,2,1,0,1,2,3,4,3,…
// . n must be at least 2 so that n/2 is not zero.
std::vector<int> seqTop(int n) {
  std::vector<int> out;
  for (int k = 0; k <= n; ++k) out.push_back(std::abs(n / 4 - k % (n / 2)));
  return out;
}

// Counts up from 0 to n/2 and back down to 0.
std::vector<int> seqEnd(int n) {
  std::vector<int> out;
  for (int k = 0; k <= n; ++k) out.push_back(std::min(k, n - k));
  return out;
}

// Walks station indices round a racetrack: from m down through s to 0 and back, across to b, out
// to nSt − 1 and back, ending at m. A step between two of the stations s, m and b advances ext/2,
// and every other step advances pitch. nSt = 9 with {3, 4, 5} gives 17 indices and a total length
// of 12·pitch + 2·ext.
StadiumSeq stadiumSeq(int nSt, std::array<int, 3> sp, double pitch, double ext) {
  const int s = sp[0], m = sp[1], b = sp[2];
  std::vector<int> idx{m};
  for (int i = s; i >= 0; --i) idx.push_back(i);
  for (int i = 1; i <= s; ++i) idx.push_back(i);
  idx.push_back(m);
  idx.push_back(b);
  for (int i = b + 1; i <= nSt - 1; ++i) idx.push_back(i);
  for (int i = nSt - 2; i >= b + 1; --i) idx.push_back(i);
  idx.push_back(b);
  idx.push_back(m);
  auto special = [&](int i) { return i == s || i == m || i == b; };
  std::vector<double> pos{0};
  for (size_t k = 1; k < idx.size(); ++k)
    pos.push_back(pos.back() + (special(idx[k]) && special(idx[k - 1]) ? ext / 2 : pitch));
  return {idx, pos};
}

}  // namespace sm::kernel
