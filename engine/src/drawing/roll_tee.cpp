/*
 * Builds the branch of a tee as five rows from its root edge (height 0) to its cut edge ht(x),
 * morphing from a flat sheet to the surface pt. Once the piece is nearly formed it can also draw
 * the main pipe as a translucent cylinder.
 */
#include <algorithm>
#include <cmath>

#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {
namespace {
constexpr double TWO_PI = 2 * M_PI;
constexpr double MAIN_PIPE_TAU = 0.97;
}  // namespace

std::function<P3(double, double)> tubeMorph(const Surface& pt, double C) {
  // Two samples just either side of ψ = π give the surface tangent there; the flat sheet lies
  // along that tangent through the ψ = π line.
  const P3 a = pt(M_PI + 1e-4, 0), b = pt(M_PI - 1e-4, 0);
  const P3 T{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  const double l = std::hypot(T[0], T[1], T[2]);
  return [=](double x, double y) {
    const P3 m = pt(M_PI, y);
    // Dividing by l makes T a unit direction, so x = C/2 sits on the ψ = π line and x = 0 and x =
    // C lie C/2 to either side.
    const double k = (x - C / 2) / l;
    return P3{m[0] + T[0] * k, m[1] + T[1] * k, m[2] + T[2] * k};
  };
}

Rows3 teeBranchRows(const sm::kernel::TeePiece& pc, const Surface& pt, const std::vector<double>& xs,
                    double tau) {
  const auto flatAt = tubeMorph(pt, pc.C);
  Rows3 flat(5), formed(5);
  for (int r = 0; r <= 4; ++r)
    for (double x : xs) {
      const double y = pc.ht(x) * r / 4;
      flat[r].push_back(flatAt(x, y));
      formed[r].push_back(pt(TWO_PI * x / pc.C, y));
    }
  return morphRows(flat, formed, tau);
}

std::string teeSolid(const sm::kernel::TeePiece& pc, const sm::kernel::TeeSurf& surf,
                     const std::vector<double>& xs, double tau, const View& v) {
  const Surface pt = [&](double psi, double y) { return surf.pt(psi, y); };
  const Rows3 rows = teeBranchRows(pc, pt, xs, tau);
  SolidOpt o;
  o.outlineRows = std::vector<size_t>{0, 4};
  // Every eighth column gets a thin generator line, starting at column 4 when the piece has a lap.
  for (size_t j = pc.lap > 0 ? 4 : 0; j < xs.size(); j += 8) {
    Line3 c;
    for (const auto& r : rows) c.push_back(r[j]);
    o.thin.push_back(std::move(c));
  }
  if (surf.R > 0 && tau > MAIN_PIPE_TAU && !xs.empty()) {
    double x0 = 1e300, x1 = -1e300;
    for (double x : xs) {
      const double fx = pt(TWO_PI * x / pc.C, pc.ht(x))[0];
      // With no finite x the bounds stay near ±1e300 even after widening, and the x0 < x1 test
      // below drops the pipe.
      if (std::isfinite(fx)) x0 = std::min(x0, fx), x1 = std::max(x1, fx);
    }
    const double ex = std::max(0.35 * surf.R, 0.6 * surf.r);
    x0 -= ex, x1 += ex;
    constexpr int ROUND = 40, ALONG = 6;
    auto at = [&](int i, int k) {
      const double a = TWO_PI * i / ROUND, x = x0 + (x1 - x0) * k / ALONG;
      return P3{x, surf.R * std::cos(a), surf.R * std::sin(a)};
    };
    if (x0 < x1)
      for (int i = 0; i < ROUND; ++i)
        for (int k = 0; k < ALONG; ++k)
          o.polys.push_back({{at(i, k), at(i + 1, k), at(i + 1, k + 1), at(i, k + 1)}, 0.5});
  }
  return solid(rows, o, v);
}

sm::kernel::TeeSurf straightPipe(double C) {
  sm::kernel::TeeSurf s;
  // A radius of C/2π makes the circumference equal C, matching the 2πx/C angle used for the formed
  // rows.
  s.r = C / TWO_PI;
  s.pt = [rho = s.r](double psi, double y) { return P3{rho * std::cos(psi), rho * std::sin(psi), y}; };
  return s;
}

}  // namespace sm::drawing
