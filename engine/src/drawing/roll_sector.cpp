/*
 * Rolls flat sector pieces onto a cone. coneMesh carries polar (rho, phi) points toward the cone
 * surface as tau goes from 0 to 1. sectorSolid builds three rings per piece (inner, middle and
 * outer radius), marks the station generators and hands everything to solid.
 */
#include <algorithm>
#include <cmath>

#include "sheetmetal/drawing/solid.hpp"

namespace sm::drawing {

Rows3 coneMesh(const std::vector<std::vector<std::array<double, 2>>>& rings, double fullAngle, double tau,
               std::optional<double> span) {
  const double sf = std::min(1.0, fullAngle / (2 * M_PI));
  // s is the sine of the cone's half-angle, blended from 1 (flat, z = 0) at tau 0 to the fraction
  // of a full turn at tau 1; for a half-turn sector at tau 1, s = 0.5 and a flat angle of π wraps
  // to a full 2π.
  const double s = 1 + tau * (sf - 1);
  const double s2 = std::sqrt(std::max(0.0, 1 - s * s));
  const double half = span.value_or(fullAngle) / 2;
  Rows3 out;
  for (const auto& ring : rings) {
    std::vector<P3> row;
    for (const auto& [rho, phi] : ring) {
      // A zero full angle at tau 1 gives s = 0 and non-finite points, which
      // the renderer leaves out.
      const double th = (phi - half) / s;
      row.push_back({rho * s * std::sin(th), rho * s * std::cos(th), -rho * s2});
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::string sectorSolid(const sm::kernel::SectorPiece& piece, double fullAngle, double tau, double span,
                        const std::vector<double>& stations, const View& v) {
  std::vector<std::vector<std::array<double, 2>>> rings(3);
  for (const auto& c : piece.cols) {
    rings[0].push_back({c.lo, c.phi});
    rings[1].push_back({(c.lo + c.hi) / 2, c.phi});
    rings[2].push_back({c.hi, c.phi});
  }
  const Rows3 rows = coneMesh(rings, fullAngle, tau, span);
  SolidOpt o;
  for (double a : stations)
    for (size_t j = 0; j < piece.cols.size(); ++j) {
      // Each station takes only the first non-lap column whose angle matches within 1e-9; a
      // station with no match draws nothing.
      if (piece.cols[j].lap || std::abs(piece.cols[j].phi - a) > 1e-9) continue;
      o.thin.push_back({rows[0][j], rows[1][j], rows[2][j]});
      break;
    }
  return solid(rows, o, v);
}

}  // namespace sm::drawing
