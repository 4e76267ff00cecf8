// The universal reducer (an oblique cone frustum developed by numerical
// integration) and the sector piece every conical development is cut from.
#include "sheetmetal/kernel/reducer.hpp"

#include <algorithm>
#include <cmath>

namespace sm::kernel {
namespace {

// Steps per station are max(60, ceil(2880 / n)). For example, n = 12 gives 240, and n = 96 gives
// 60 because 2880 / 96 = 30 is below the minimum.
constexpr int TOTAL_STEPS = 2880;  // integration steps over the circumference
constexpr int MIN_STEPS_PER_STATION = 60;
constexpr int COLUMNS_PER_STATION = 8;  // whole-reducer outline samples per station interval
constexpr int RANGE_STEPS = 48;         // a split piece's outline steps
// Lets a phi that equals a station angle up to rounding fall into the interval ending at that
// station.
constexpr double INTERVAL_SLACK = 1e-12;

double sq(double x) { return x * x; }

// Linear in development angle between stations; the last values beyond.
double alongStations(const ReducerModel& m, double phi, double ReducerDev::*field) {
  // Needs at least one station. A phi below the first station extrapolates along the first
  // interval, and a zero-width interval returns its start value.
  const auto& d = m.dev;
  for (std::size_t i = 0; i + 1 < d.size(); ++i) {
    if (d[i + 1].phi >= phi - INTERVAL_SLACK) {
      const double span = d[i + 1].phi - d[i].phi;
      const double f = span != 0 ? (phi - d[i].phi) / span : 0;
      return d[i].*field + (d[i + 1].*field - d[i].*field) * f;
    }
  }
  return d.back().*field;
}

// Where a seam's lap is built: the seam's developed angle, and the direction the lap columns step
// away from it.
struct LapColumnsAt {
  double edge;  // seam angle
  int side;     // -1 before 0, +1 after A
};

// Columns of the lap beyond one seam edge: the line parallel to the seam at
// the lap distance, clipped by the outer edge.
std::vector<SectorColumn> lapColumns(const LapColumnsAt& at, double lap,
                                     const std::function<double(double)>& lo,
                                     const std::function<double(double)>& hi) {
  // A line parallel to the seam at distance lap reaches radius rho at angle asin(lap / rho). For
  // example, lap 10 and inner radius 20 give di = 30°. A zero inner radius or a lap wider than the
  // radius is clamped to a right angle.
  const double loE = lo(at.edge);
  const double di = loE == 0 ? PI / 2 : std::asin(std::min(1.0, lap / loE));
  const double dd = std::asin(std::min(1.0, lap / hi(at.edge)));
  // Six offsets run from the inner-edge crossing di down to the outer-edge crossing dd, then to dd
  // / 2. Each column's top is the lap line's radius lap / sin(d), capped by the outer edge and
  // never below the inner one.
  const double offsets[] = {di,    dd + 0.75 * (di - dd), dd + 0.5 * (di - dd), dd + 0.25 * (di - dd), dd,
                            dd / 2};
  std::vector<SectorColumn> cols;
  for (double d : offsets) {
    const double phi = at.edge + at.side * d;
    const double l = lo(phi);
    cols.push_back({phi, l, std::max(l, std::min(hi(phi), lap / std::sin(d))), true});
  }
  // Where the inner edge rises faster than the lap line, outer columns come
  // out empty; more than one would draw a zero-width spike into the cut.
  // Keep only the innermost empty one, as the corner.
  auto empty = [](const SectorColumn& c) { return c.hi <= c.lo; };
  while (cols.size() > 1 && empty(cols[0]) && empty(cols[1])) cols.erase(cols.begin());
  // Columns are ordered from the far end of the lap toward the seam.
  return cols;
}

}  // namespace

SectorPiece sectorPiece(const SectorInput& in) {
  SectorPiece s;
  const double A = in.A;
  s.A = A;
  // Maps polar (rho, phi) so the sector's bisector A / 2 points down. For example, phi = A / 2
  // gives (0, -rho).
  s.P = [A](double rho, double phi) { return Pt{rho * std::sin(phi - A / 2), -rho * std::cos(phi - A / 2)}; };
  // Beyond a seam the net continues as its mirror image.
  auto mirrored = [A](double phi) { return phi < 0 ? -phi : phi > A ? 2 * A - phi : phi; };
  const auto fb = in.fb, fs = in.fs;
  auto FB = [=](double phi) { return fb(mirrored(phi)); };
  auto FS = [=](double phi) { return fs(mirrored(phi)); };
  const double ab = in.ab, as = in.as;
  // Cut edges: the inner radius shrinks by as and the outer grows by ab.
  std::function<double(double)> lo = [=](double phi) { return FS(phi) - as; };
  std::function<double(double)> hi = [=](double phi) { return FB(phi) + ab; };

  // Columns run in increasing phi: the leading lap from -di toward the seam, the net stations,
  // then the trailing lap reversed so it runs outward to A + di.
  if (in.lap > 0) s.cols = lapColumns({0, -1}, in.lap, lo, hi);
  for (double phi : in.phis) s.cols.push_back({phi, lo(phi), hi(phi), false});
  if (in.lap > 0) {
    auto after = lapColumns({A, 1}, in.lap, lo, hi);
    s.cols.insert(s.cols.end(), after.rbegin(), after.rend());
  }

  // The ring runs along the outer edge forward and the inner edge backward, giving one closed
  // cutting outline.
  Polyline ring;
  for (const auto& c : s.cols) ring.push_back(s.P(c.hi, c.phi));
  for (auto it = s.cols.rbegin(); it != s.cols.rend(); ++it) ring.push_back(s.P(it->lo, it->phi));
  s.outline = dedupe(ring);
  s.cutGeo = {{"cut", true, s.outline, std::nullopt, std::nullopt}};
  s.box = bboxOf(s.outline);
  // The net lines and seams use the raw edge radii without allowances, for marking rather than
  // cutting.
  for (double phi : in.phis) {
    s.netOuter.push_back(s.P(FB(phi), phi));
    s.netInner.push_back(s.P(FS(phi), phi));
  }
  s.seam0 = {s.P(FS(0), 0), s.P(FB(0), 0)};
  s.seam1 = {s.P(FS(A), A), s.P(FB(A), A)};
  return s;
}

// Example: Cb = 2π·100, Cs = 2π·50 and h = 100 give R = 100 and r = 50. By similar triangles Hs =
// r·h / dR = 100 and Hb = 200.
ReducerModel calcReducer(const ReducerInput& in) {
  ReducerModel m;
  const int n = in.n;
  m.R = in.Cb / (2 * PI);
  m.r = in.Cs / (2 * PI);
  const double R = m.R, r = m.r, dR = R - r;
  m.Hs = r * in.h / dR;
  m.Hb = m.Hs + in.h;
  // Apex offsets from the station-0 points, toward the centre.
  const double Pb = R * in.e / dR, Ps = Pb - in.e;
  const double Hb = m.Hb, Hs = m.Hs;
  auto bigLength = [=](double t) {
    return std::sqrt(Hb * Hb + sq(R * std::sin(t)) + sq(Pb - R * (1 - std::cos(t))));
  };
  for (int i = 0; i <= n; ++i) {
    const double t = 2 * PI * i / n;
    // rb and rs are the plan distances from the apex's foot to station t on each circle. Their
    // hypotenuses with the heights are the slant lengths Lb and Ls, and Lb - Ls is the generator
    // length Lu.
    const double rb = std::sqrt(sq(R * std::sin(t)) + sq(Pb - R * (1 - std::cos(t))));
    const double rs = std::sqrt(sq(r * std::sin(t)) + sq(Ps - r * (1 - std::cos(t))));
    const double Lb = std::sqrt(Hb * Hb + rb * rb), Ls = std::sqrt(Hs * Hs + rs * rs);
    m.st.push_back({i, 360.0 * i / n, Lb, Ls, Lb - Ls});
  }

  const int K =
      std::max(MIN_STEPS_PER_STATION, static_cast<int>(std::ceil(static_cast<double>(TOTAL_STEPS) / n)));
  const int N = n * K;
  const double dt = 2 * PI / N;
  std::vector<double> angleAt(N + 1, 0);
  double prev = bigLength(0), angle = 0;
  // Each step of the base circle moves by the chord R·dt, of which dl runs along the generator.
  // The rest, sqrt((R·dt)² - dl²), divided by the mean slant length, is that step's developed
  // angle. max(0, …) absorbs rounding when dl slightly exceeds the chord.
  for (int j = 1; j <= N; ++j) {
    const double l = bigLength(j * dt);
    const double dl = l - prev;
    angle += std::sqrt(std::max(0.0, sq(R * dt) - dl * dl)) / ((l + prev) / 2);
    angleAt[j] = angle;
    prev = l;
  }
  // Station i falls exactly on integration step i·K, so no interpolation is needed.
  for (int i = 0; i <= n; ++i) m.dev.push_back({angleAt[i * K], m.st[i].Lb, m.st[i].Ls});
  m.totalAngle = angleAt[N];
  // Straight chord between adjacent stations on each circle.
  m.stepB = 2 * R * std::sin(PI / n);
  m.stepS = 2 * r * std::sin(PI / n);
  return m;
}

SectorPiece reducerPiece(const ReducerModel& model, const Allowances& allow) {
  SectorInput in;
  in.A = model.totalAngle;
  in.fb = [&model](double phi) { return alongStations(model, phi, &ReducerDev::Lb); };
  in.fs = [&model](double phi) { return alongStations(model, phi, &ReducerDev::Ls); };
  in.ab = allow.ab;
  in.as = allow.as;
  in.lap = allow.lap;
  // Eight evenly spaced columns per station interval, plus the final station, so the outline
  // closes at totalAngle.
  for (std::size_t i = 0; i + 1 < model.dev.size(); ++i)
    for (int j = 0; j < COLUMNS_PER_STATION; ++j)
      in.phis.push_back(model.dev[i].phi +
                        (model.dev[i + 1].phi - model.dev[i].phi) * j / COLUMNS_PER_STATION);
  in.phis.push_back(model.dev.back().phi);
  return sectorPiece(in);
}

ReducerDev reducerDevAt(const ReducerModel& model, double t) {
  const int n = static_cast<int>(model.dev.size()) - 1;
  // t is the circumferential angle in radians, clamped to [0, 2π]. i is capped at n - 1 so t = 2π
  // uses the last interval with f = 1. For example, n = 12 and t = π give u = 6 and return dev[6].
  const double u = std::min(std::max(t / (2 * PI) * n, 0.0), static_cast<double>(n));
  const int i = std::min(n - 1, static_cast<int>(std::floor(u)));
  const double f = u - i;
  const ReducerDev &a = model.dev[i], &b = model.dev[i + 1];
  return {a.phi + (b.phi - a.phi) * f, a.Lb + (b.Lb - a.Lb) * f, a.Ls + (b.Ls - a.Ls) * f};
}

SectorPiece reducerPieceRange(const ReducerModel& model, double phi0, double phi1, const Allowances& allow) {
  SectorInput in;
  const double A = phi1 - phi0;
  in.A = A;
  // Local angles 0 to A are clamped, then shifted by phi0, so each range piece reads the model as
  // its own sector.
  auto at = [phi0, A](double phi) { return phi0 + std::min(std::max(phi, 0.0), A); };
  in.fb = [&model, at](double phi) { return alongStations(model, at(phi), &ReducerDev::Lb); };
  in.fs = [&model, at](double phi) { return alongStations(model, at(phi), &ReducerDev::Ls); };
  in.ab = allow.ab;
  in.as = allow.as;
  in.lap = allow.lap;
  for (int i = 0; i <= RANGE_STEPS; ++i) in.phis.push_back(A * i / RANGE_STEPS);
  return sectorPiece(in);
}

std::vector<SectorPiece> reducerPieces(const ReducerModel& model, const Allowances& allow, int count) {
  if (count <= 1) return {reducerPiece(model, allow)};
  // Seams divide both circumferences equally, starting at station 0.
  std::vector<SectorPiece> pieces;
  for (int k = 0; k < count; ++k) {
    // Seams are spaced equally in circumferential angle. The developed angles at those seams come
    // from station interpolation, so pieces can differ in width A.
    const double phi0 = reducerDevAt(model, 2 * PI * k / count).phi;
    const double phi1 = reducerDevAt(model, 2 * PI * (k + 1) / count).phi;
    pieces.push_back(reducerPieceRange(model, phi0, phi1, allow));
  }
  return pieces;
}

ReducerShape reducerShape(const ReducerModel& model) {
  // Built with default allowances so the shape shows the bare development.
  const SectorPiece piece = reducerPiece(model, {});
  ReducerShape s;
  s.outer = piece.netOuter;
  s.inner = piece.netInner;
  Polyline both = s.outer;
  both.insert(both.end(), s.inner.begin(), s.inner.end());
  const BBox b = bboxOf(both);
  // Only the net lines bound the box; lap columns are not included.
  s.box = {b.x0, b.x1, b.y0, b.y1, b.w, b.h};
  // out and inn hold only the station points, which are coarser than the sampled net lines.
  for (const auto& d : model.dev) {
    s.out.push_back(piece.P(d.Lb, d.phi));
    s.inn.push_back(piece.P(d.Ls, d.phi));
  }
  return s;
}

}  // namespace sm::kernel
