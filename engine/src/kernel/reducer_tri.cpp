// The eccentric reducer by triangulation: 13 true-length lines and 12
// diagonals between points at 15 degree steps, one half laid triangle by
// triangle, the other half its mirror image, then allowances and laps.
#include <algorithm>
#include <cmath>

#include "sheetmetal/kernel/reducer.hpp"

namespace sm::kernel {
namespace {

constexpr int HALF_STEPS = 12;        // 15 degree steps over half the circle
constexpr int LAST = 2 * HALF_STEPS;  // index of the second copy of line 13
constexpr double STEP_DEG = 15;

// Perpendicular of line i's direction u, pointing away from line j.
Pt awayNormal(const TriFlat& t, int i, int j) {
  const Pt u = P2::unit(P2::sub(t.B[i], t.S[i]));
  Pt n{-u[1], u[0]};
  if (P2::dot(n, P2::sub(t.B[j], t.B[i])) > 0) n = P2::mul(n, -1);
  return n;
}

// Outline of the strip from line i0 to line i1, laps beside both seams.
Polyline stripOutline(const TriFlat& t, int i0, int i1, Pt na, Pt nb, double lap) {
  Polyline out;
  if (lap > 0) {
    out.push_back(P2::add(t.Se[i0], P2::mul(na, lap)));
    out.push_back(P2::add(t.Be[i0], P2::mul(na, lap)));
  }
  for (int i = i0; i <= i1; ++i) out.push_back(t.Be[i]);
  if (lap > 0) {
    out.push_back(P2::add(t.Be[i1], P2::mul(nb, lap)));
    out.push_back(P2::add(t.Se[i1], P2::mul(nb, lap)));
  }
  for (int i = i1; i >= i0; --i) out.push_back(t.Se[i]);
  return out;
}

}  // namespace

TriModel calcTri(const TriInput& in) {
  TriModel m;
  m.R = in.Cb / (2 * PI);
  m.r = in.Cs / (2 * PI);
  m.X = m.R - m.r + in.e;
  m.h = in.h;
  auto length = [&m](double degB, double degS) {
    const double x = m.R * cosd(degB) - m.r * cosd(degS) + m.X;
    const double y = m.R * sind(degB) - m.r * sind(degS);
    return std::sqrt(x * x + y * y + m.h * m.h);
  };
  for (int k = 0; k <= HALF_STEPS; ++k) m.lines[k] = length(STEP_DEG * k, STEP_DEG * k);
  for (int k = 0; k < HALF_STEPS; ++k) m.diag[k] = length(STEP_DEG * k, STEP_DEG * (k + 1));
  m.arcB = in.Cb / 24;
  m.arcS = in.Cs / 24;
  return m;
}

TriFlat triFlatGeometry(const TriModel& model, const Allowances& allow) {
  TriFlat t;
  // Lines 13 down to 1; the 24th parts of the circumferences serve as bases.
  t.small.push_back({0, 0});
  t.big.push_back({0, -model.lines[HALF_STEPS]});
  for (int k = HALF_STEPS; k >= 1; --k) {
    const std::size_t last = t.big.size() - 1;
    std::optional<Pt> awayFromSmall;
    if (last >= 1) awayFromSmall = t.small[last - 1];
    t.big.push_back(placeTri(t.big[last], t.small[last], model.arcB, model.diag[k - 1], awayFromSmall));
    t.small.push_back(placeTri(t.big[last + 1], t.small[last], model.lines[k - 1], model.arcS, t.big[last]));
  }
  const Pt origin = t.big[HALF_STEPS];
  const Pt axis = P2::unit(P2::sub(t.small[HALF_STEPS], origin));
  t.ref = [origin, axis](Pt p) {
    const Pt v = P2::sub(p, origin);
    return P2::sub(P2::add(origin, P2::mul(axis, 2 * P2::dot(v, axis))), v);
  };
  t.B = t.big;
  t.S = t.small;
  for (int i = HALF_STEPS - 1; i >= 0; --i) {
    t.B.push_back(t.ref(t.big[i]));
    t.S.push_back(t.ref(t.small[i]));
  }
  for (int i = 0; i <= LAST; ++i) {
    const Pt u = P2::unit(P2::sub(t.B[i], t.S[i]));
    t.Be.push_back(P2::add(t.B[i], P2::mul(u, allow.ab)));
    t.Se.push_back(P2::sub(t.S[i], P2::mul(u, allow.as)));
  }
  t.Lz = LAST;
  t.n0 = awayNormal(t, 0, 1);
  t.nL = awayNormal(t, LAST, LAST - 1);
  t.outline = stripOutline(t, 0, LAST, t.n0, t.nL, allow.lap);
  t.cutGeo = {{"cut", true, t.outline, std::nullopt, std::nullopt}};
  return t;
}

std::vector<TriFlat> triFlatPieces(const TriModel& model, const Allowances& allow, int count) {
  const TriFlat whole = triFlatGeometry(model, allow);
  if (count <= 1) return {whole};
  const double step = static_cast<double>(LAST) / count;
  std::vector<TriFlat> pieces;
  for (int k = 0; k < count; ++k) {
    TriFlat piece = whole;
    const int i0 = static_cast<int>(round(step * k)), i1 = static_cast<int>(round(step * (k + 1)));
    piece.from = i0;
    piece.to = i1;
    // Neighbours stay inside the development even for a count that does not divide 24.
    const Pt na = awayNormal(whole, i0, std::min(i0 + 1, LAST));
    const Pt nb = awayNormal(whole, i1, std::max(i1 - 1, 0));
    piece.outline = stripOutline(whole, i0, i1, na, nb, allow.lap);
    piece.cutGeo = {{"cut", true, piece.outline, std::nullopt, std::nullopt}};
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

}  // namespace sm::kernel
