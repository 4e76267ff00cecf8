// Geometry checks shared by the rolled-model tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "sheetmetal/drawing/solid.hpp"

namespace rollcheck {

using sm::drawing::Mesh;
using sm::drawing::P3;

inline double dist(const P3& a, const P3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

inline P3 sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline P3 cross(const P3& a, const P3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double len(const P3& a) { return std::sqrt(dot(a, a)); }

// Distance of p from the line through c along the unit direction t.
inline double distToLine(const P3& p, const P3& c, const P3& t) { return len(cross(sub(p, c), t)); }

inline double nearest(const P3& p, const std::vector<P3>& among) {
  double best = INFINITY;
  for (const P3& q : among) best = std::min(best, dist(p, q));
  return best;
}

// Every point a mesh draws: grid, faces, polylines.
inline std::vector<P3> allPoints(const Mesh& m) {
  std::vector<P3> out;
  for (const auto& r : m.rows) out.insert(out.end(), r.begin(), r.end());
  for (const auto& f : m.opt.polys) out.insert(out.end(), f.p.begin(), f.p.end());
  for (const auto& f : m.opt.faces) out.insert(out.end(), f.begin(), f.end());
  for (const auto& l : m.opt.thin) out.insert(out.end(), l.begin(), l.end());
  for (const auto& e : m.opt.edges) out.insert(out.end(), e.p.begin(), e.p.end());
  for (const auto& l : m.opt.lines) out.insert(out.end(), l.begin(), l.end());
  return out;
}

// All points within a small fraction of their extent of one plane.
inline bool inOnePlane(const std::vector<P3>& pts, double rel = 1e-9) {
  if (pts.size() < 4) return true;
  const P3 a = pts[0];
  P3 b = a;
  for (const P3& p : pts)
    if (dist(p, a) > dist(b, a)) b = p;
  const double size = dist(a, b);
  P3 n{0, 0, 0};
  for (const P3& p : pts) {
    const P3 c = cross(sub(b, a), sub(p, a));
    if (len(c) > len(n)) n = c;
  }
  if (len(n) == 0) return true;
  const double nl = len(n);
  for (const P3& p : pts)
    if (std::abs(dot(sub(p, a), n)) / nl > rel * std::max(1.0, size)) return false;
  return true;
}

}  // namespace rollcheck
