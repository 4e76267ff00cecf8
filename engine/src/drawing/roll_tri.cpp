/*
 * Builds a transition between a big circle at height 0 and a smaller, shifted circle at height h.
 * Each station pairs a flat big-end and small-end point with its formed generator, and the two
 * rows morph by tau. Seam laps at the two ends follow the plane of their end triangles.
 */
#include <cmath>

#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {
namespace {

namespace K = sm::kernel;

constexpr double LAP_K = 0.9;

P3 onPlane(const K::Pt& p) { return {p[0], -p[1], 0}; }
K::Pt flip(const K::Pt& p) { return {p[0], -p[1]}; }
P3 along(const P3& p, const P3& u, double d) { return {p[0] + u[0] * d, p[1] + u[1] * d, p[2] + u[2] * d}; }

// Station angle of generator i: line 13 (180°) round to line 1 (0°) and back.
double stationRad(size_t i) {
  // i = 6 gives 90°, i = 18 gives -90°, and i = 24 gives -180°, the same direction as i = 0.
  const double deg = i <= 12 ? 180.0 - 15.0 * static_cast<double>(i) : -15.0 * static_cast<double>(i - 12);
  return deg * M_PI / 180;
}

// The seam lap at one end: the end's flat segment pushed out along its normal,
// carried into space by the plane of the end triangle.
PolyFace lapStrip(const K::TriFlat& f, const Rows3& formed, size_t end, size_t next, const K::Pt& normal,
                  double w, double tau) {
  // The map sends the flat triangle, with y flipped to match onPlane, onto the formed big end,
  // small end and next big point, so the lap stays in that triangle's plane.
  const K::AffineMap map = K::affMap(flip(f.Be[end]), flip(f.Se[end]), flip(f.Be[next]), formed[0][end],
                                     formed[1][end], formed[0][next]);
  const K::Pt out{normal[0] * w, normal[1] * w};
  const K::Pt corners[4] = {f.Se[end],
                            f.Be[end],
                            {f.Be[end][0] + out[0], f.Be[end][1] + out[1]},
                            {f.Se[end][0] + out[0], f.Se[end][1] + out[1]}};
  PolyFace face{{}, LAP_K};
  for (const K::Pt& c : corners) face.p.push_back(lerp3(onPlane(c), map(flip(c)), tau));
  return face;
}

}  // namespace

Mesh triMesh(const K::TriModel& m, const K::Allowances& a, const K::TriFlat& flat, double tau) {
  Rows3 flatRows(2), formed(2);
  const size_t n = std::min(flat.Be.size(), flat.Se.size());
  for (size_t i = 0; i < n; ++i) {
    const double t = stationRad(i);
    const P3 big{m.R * std::cos(t), m.R * std::sin(t), 0};
    const P3 small{m.r * std::cos(t) - m.X, m.r * std::sin(t), m.h};
    const P3 d{big[0] - small[0], big[1] - small[1], big[2] - small[2]};
    const double l = std::hypot(d[0], d[1], d[2]);
    // u points from the small end to the big end; a zero-length generator gets u = 0 and so no
    // allowance.
    const P3 u = l > 0 ? P3{d[0] / l, d[1] / l, d[2] / l} : P3{0, 0, 0};
    // The big end grows outward by ab and the small end by as past its own end, both along the
    // generator.
    formed[0].push_back(along(big, u, a.ab));
    formed[1].push_back(along(small, u, -a.as));
    flatRows[0].push_back(onPlane(flat.Be[i]));
    flatRows[1].push_back(onPlane(flat.Se[i]));
  }
  Mesh mesh{morphRows(flatRows, formed, tau), {}};
  mesh.opt.seg = true;
  if (a.lap > 0 && n >= 2) {
    mesh.opt.polys.push_back(lapStrip(flat, formed, 0, 1, flat.n0, a.lap, tau));
    mesh.opt.polys.push_back(lapStrip(flat, formed, n - 1, n - 2, flat.nL, a.lap, tau));
  }
  return mesh;
}

}  // namespace sm::drawing
