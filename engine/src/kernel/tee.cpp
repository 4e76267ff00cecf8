// Tees and mitred pipes: station cut-offs, the developed piece and its
// outline, the ellipse-hole plate and the rolled-view map.
#include "sheetmetal/kernel/tee.hpp"

#include <algorithm>
#include <cmath>

namespace sm::kernel {
namespace {

constexpr int UNI_PARTS = 16;
constexpr int MITER_PARTS = 12;
constexpr int SAMPLES_PER_PART = 8;  // outline samples per part of the strip
constexpr int HOLE_STEPS = 48;       // ellipse hole segments

double rootOrZero(double x) { return std::sqrt(std::max(0.0, x)); }
double sq(double x) { return x * x; }

std::vector<TeeStation> stations(int count, int n, const std::function<double(double)>& h) {
  std::vector<TeeStation> st;
  for (int k = 0; k < count; ++k) {
    const double t = 360.0 * k / n;
    st.push_back({t, h(t)});
  }
  return st;
}

}  // namespace

TeeModel calcTee(const TeeInput& in) {
  TeeModel m;
  m.R = in.Cm / (2 * PI);
  m.r = in.Cb / (2 * PI);
  m.pitch = in.Cb / in.n;
  const double R = m.R, r = m.r;
  if (!in.e) {
    m.kind = "con";
    const double base = std::sqrt(R * R - r * r);
    // Station 0 is the side of the branch, station n/4 the crotch.
    m.st = stations(in.n / 4 + 1, in.n, [=](double t) { return std::sqrt(R * R - sq(r * cosd(t))) - base; });
    m.seq = seqTop(in.n);
    m.cutAt = [=](double psi) { return rootOrZero(R * R - sq(r * std::sin(psi))) - base; };
    return m;
  }
  m.kind = "ecc";
  m.F = R - (*in.e + r);
  const double F = m.F;
  // The radicands are non-negative on valid input, but at the range ends
  // (e = 0, or equal pipes) they are zero only up to rounding: a few ulps
  // below would turn the whole piece into NaN.
  const double ref = rootOrZero(R * R - (F + r) * (F + r));
  // Station 0 is the back of the branch, station n/2 the crotch.
  m.st =
      stations(in.n / 2 + 1, in.n, [=](double t) { return rootOrZero(R * R - sq(F + r * cosd(t))) - ref; });
  m.seq = seqEnd(in.n);
  m.cutAt = [=](double psi) { return rootOrZero(R * R - sq(F + r * std::cos(psi))) - ref; };
  return m;
}

TeeModel calcTeeUni(const TeeUniInput& in) {
  TeeModel m;
  m.kind = "uni";
  m.R = in.Cm / (2 * PI);
  m.G = in.Cb / PI;
  m.rho = m.G / 2;
  m.T = m.G * std::fabs(in.spine - in.crotch) / in.d;
  m.s = m.T / m.G;
  const double R = m.R, rho = m.rho, T = m.T;
  const double k = std::sqrt(1 + m.s * m.s);
  auto F = [=](double psi) {
    const double U = T * (1 + std::cos(psi)) / 2;
    const double I = R - rootOrZero(R * R - sq(rho * std::sin(psi)));
    return 2 * T - (U + I * k);
  };
  const double F0 = F(0);
  for (int j = 0; j <= UNI_PARTS / 2; ++j) m.st.push_back({22.5 * j, F(2 * PI * j / UNI_PARTS) - F0});
  m.pitch = in.Cb / UNI_PARTS;
  m.seq = seqEnd(UNI_PARTS);
  m.cutAt = [=](double psi) { return F(psi) - F0; };
  return m;
}

TeeModel calcMiter(const MiterInput& in) {
  TeeModel m;
  m.kind = "miter";
  const double H = in.H;
  for (int k = 0; k <= MITER_PARTS / 2; ++k) m.st.push_back({30.0 * k, H * (1 - cosd(30.0 * k)) / 2});
  m.pitch = in.C / MITER_PARTS;
  m.seq = seqEnd(MITER_PARTS);
  m.cutAt = [=](double psi) { return H * (1 - std::cos(psi)) / 2; };
  return m;
}

MiterPlane miterPlane(const MiterPlaneInput& in) {
  MiterPlane p;
  p.minor = in.C / PI;
  p.major = std::sqrt(p.minor * p.minor + in.H * in.H);
  p.margin = std::max(0.0, in.margin.value_or(0));
  p.W = p.major + 2 * p.margin;
  p.H = p.minor + 2 * p.margin;
  return p;
}

MiterPlaneFlat miterPlaneFlatGeometry(const MiterPlane& plane) {
  MiterPlaneFlat f;
  f.box = {{0, 0}, {plane.W, 0}, {plane.W, -plane.H}, {0, -plane.H}};
  for (int i = 0; i <= HOLE_STEPS; ++i) {
    const double a = 2 * PI * i / HOLE_STEPS;
    f.hole.push_back(
        {plane.W / 2 + plane.major * std::cos(a) / 2, -plane.H / 2 + plane.minor * std::sin(a) / 2});
  }
  f.cutGeo = {{"cut", true, f.box, std::nullopt, std::nullopt},
              {"cut", true, f.hole, std::nullopt, std::nullopt}};
  return f;
}

TeePiece teePiece(const TeeModel& model, const TeePieceInput& in) {
  TeePiece p;
  p.C = in.C;
  p.L = in.L;
  p.lap = in.lap;
  p.cMax = -INFINITY;
  p.cMin = INFINITY;
  for (const auto& s : model.st) {
    p.cMax = std::max(p.cMax, s.h);
    p.cMin = std::min(p.cMin, s.h);
  }
  const auto cutAt = model.cutAt;
  const double C = in.C, L = in.L, cMax = p.cMax;
  p.cut = [=](double x) { return cutAt(2 * PI * x / C); };
  // Lowest where the cut-off is largest (the crotch), L high there.
  p.ht = [=](double x) { return L + cMax - cutAt(2 * PI * x / C); };
  p.W = C + 2 * in.lap;
  p.sheetH = L + p.cMax - p.cMin;
  for (const auto& s : model.st) p.st.push_back({s.deg, s.h, L + p.cMax - s.h});
  return p;
}

TeePiece miterPiece(const TeeModel& model, const TeePieceInput& in) {
  TeePiece p;
  p.C = in.C;
  p.L = in.L;
  p.lap = 0;
  const double H = model.st.back().h;
  const auto cutAt = model.cutAt;
  const double C = in.C, L = in.L;
  p.cut = [=](double x) { return cutAt(2 * PI * x / C); };
  // The shortest generator is the pipe length; each adds its cut-off.
  p.ht = [=](double x) { return L + cutAt(2 * PI * x / C); };
  p.cMax = H;
  p.cMin = 0;
  p.W = C;
  p.sheetH = L + H;
  for (const auto& s : model.st) p.st.push_back({s.deg, s.h, L + s.h});
  return p;
}

TeePieceFlat teePieceFlatGeometry(const TeePiece& piece, int n) {
  TeePieceFlat f;
  const int NS = SAMPLES_PER_PART * n;
  const double C = piece.C, lap = piece.lap;
  if (lap > 0)
    for (double k : {1.0, 0.75, 0.5, 0.25}) f.xs.push_back(-k * lap);
  for (int i = 0; i <= NS; ++i) f.xs.push_back(C * i / NS);
  if (lap > 0)
    for (double k : {0.25, 0.5, 0.75, 1.0}) f.xs.push_back(C + k * lap);
  // Free edge first, then the intersection curve back; the laps follow the
  // curve periodically so that the rolled laps continue it.
  DrawingRecord rec{"cut", true, {{f.xs.front(), 0}, {f.xs.back(), 0}}, std::nullopt, std::nullopt};
  for (auto it = f.xs.rbegin(); it != f.xs.rend(); ++it) rec.p.push_back({*it, -piece.ht(*it)});
  f.cutGeo.push_back(std::move(rec));
  return f;
}

TeeSurf teeSurf(const std::string& kind, const TeeModel& model, const TeePiece& piece) {
  TeeSurf s;
  s.R = model.R;
  const double R = model.R, L = piece.L;
  if (kind == "con") {
    const double r = model.r, zt = R + L;
    s.r = r;
    s.pt = [=](double psi, double y) { return Pt3{r * std::cos(psi), r * std::sin(psi), zt - y}; };
    return s;
  }
  if (kind == "ecc") {
    const double r = model.r, F = model.F;
    // The free end stands cMax above the lowest cut point (ref); this keeps
    // the rolled cut edge on the main pipe also when the branch passes over
    // its crest (F < r).
    const double ref = std::sqrt(std::max(0.0, R * R - (F + r) * (F + r)));
    const double zt = ref + piece.cMax + L;
    s.r = r;
    s.pt = [=](double psi, double y) { return Pt3{r * std::sin(psi), F + r * std::cos(psi), zt - y}; };
    return s;
  }
  const double rho = model.rho, sl = model.s;
  const double k = std::sqrt(1 + sl * sl);
  auto ts = [=](double psi) {
    return k * rootOrZero(R * R - sq(rho * std::sin(psi))) - rho * sl * std::cos(psi);
  };
  const double tt = ts(0) + piece.cMax + L;
  const double sa = 1 / k, ca = sl / k;
  s.r = rho;
  s.pt = [=](double psi, double y) {
    const double t = tt - y;
    return Pt3{t * ca - rho * std::cos(psi) * sa, rho * std::sin(psi), t * sa + rho * std::cos(psi) * ca};
  };
  return s;
}

}  // namespace sm::kernel
