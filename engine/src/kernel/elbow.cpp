#include "sheetmetal/kernel/elbow.hpp"

#include <algorithm>
#include <cmath>

namespace sm::kernel {

namespace {

// Distances of the generators from the inner arc across a round section of
// radius r, at equal angular steps from the inner arc (j = 0) to the outer.
std::vector<double> roundStations(double r, double stepDeg, int count) {
  std::vector<double> x;
  for (int j = 0; j < count; ++j) x.push_back(r * (1 - cosd(stepDeg * j)));
  return x;
}

// The racetrack section: the round stations up to the side (quarter), then the
// middle and the end of the straight part, then the outer half moved by ext.
std::vector<double> racetrackStations(const std::vector<double>& x, double r, double ext) {
  const std::size_t quarter = (x.size() - 1) / 2;
  std::vector<double> xh(x.begin(), x.begin() + static_cast<long>(quarter) + 1);
  xh.push_back(r + ext / 2);
  xh.push_back(r + ext);
  for (std::size_t j = quarter + 1; j < x.size(); ++j) xh.push_back(x[j] + ext);
  return xh;
}

// Heights that grow linearly across the section: slope·x + base.
std::vector<double> linearHeights(const std::vector<double>& x, double slope, double base) {
  std::vector<double> h;
  for (double v : x) h.push_back(slope * v + base);
  return h;
}

}  // namespace

ElbowModel elbowCore(const ElbowCoreParams& p) {
  ElbowModel m;
  m.D = p.C / PI;
  m.rho = m.D / 2;
  for (int j = 0; j <= p.n / 2; ++j) {
    ElbowStation s;
    s.deg = 360.0 * j / p.n;
    s.x = m.rho * (1 - cosd(s.deg));
    // Arc length of the generator over the half-page angle, plus the
    // allowance, less the inner-arc reduction (full at the inner arc only).
    s.h = (p.R - m.rho + s.x) * p.th + p.a - p.k * (1 - s.x / m.D);
    const double dd = p.f * s.x / m.D;
    s.lower = s.h - dd;
    s.upper = s.h + dd;
    m.st.push_back(s);
  }
  m.pitch = p.C / p.n;
  m.seq = seqSide(p.n);
  return m;
}

ElbowModel calcElbow90(const Elbow90Params& p) {
  const double arcOut = p.chord ? (*p.chord / std::sqrt(2.0) + p.d) * PI / 2 : p.arc.value_or(0);
  const double R = arcOut * 4 / (2 * PI) - p.d / 2;
  const double th = (PI / 2) / (p.P - 1) / 2;  // 90° over P - 1 full pages, halved
  ElbowModel m = elbowCore({p.C, R, th, p.n, p.a, p.k, p.f});
  m.R = R;
  m.th = th;
  m.arcOut = arcOut;
  m.arcInsOut = (R + m.rho) * PI / 2;
  m.arcInsIn = (R - m.rho) * PI / 2;
  if (p.hearts > 0) {
    const double out = m.st[p.n / 2].h, inn = m.st[0].h;
    m.heartsW = 2 * out + (p.hearts - 1) * (out + inn);
  }
  m.chordIn = 2 * (R - m.rho) * sind(p.chordDeg);
  return m;
}

ElbowModel calcElbowAny(const ElbowAnyParams& p) {
  const double N = p.arcO / (p.P - 1) / 2, O = p.arcI / (p.P - 1) / 2;
  // The outer and inner steel arcs subtend the same angle.
  const double R = O * p.d / (N - O) + p.d / 2;
  const double th = N / (R + p.d / 2);
  ElbowModel m = elbowCore({p.C, R, th, p.n, p.a, p.k, 0});
  for (ElbowStation& s : m.st) s.cut = s.h - p.cut;
  m.R = R;
  m.th = th;
  m.bendDeg = th * 2 * (p.P - 1) / RAD;
  m.insOut = (R + m.rho) * th;
  m.insIn = (R - m.rho) * th;
  return m;
}

DoorModel calcDoor(const DoorParams& p) {
  DoorModel m;
  m.D = p.Cb / PI;
  m.r = m.D / 2;
  const double diag = std::sqrt(m.D * m.D + p.He * p.He);
  m.edgeDeg = std::acos(m.D / diag) / RAD;
  m.heartDeg = 90 - 2 * m.edgeDeg;
  m.ext = (p.Ch - p.Cb) / 2;
  m.Rh = m.D + m.ext;
  const double full = m.Rh * m.heartDeg * RAD;
  m.c11 = std::sqrt(std::max(0.0, diag * diag - m.Rh * m.Rh));
  m.p12 = p.nh > 1 ? (full - 2 * m.c11) / (p.nh - 1) / 2 : 0;
  m.c9 = m.c11 + m.p12;
  m.c10 = full - 2 * m.c9;
  const double dpl = m.heartDeg / full;
  m.F8 = m.c9 * dpl;
  m.F9 = m.heartDeg - 2 * m.c9 * dpl;

  const std::vector<double> x = roundStations(m.r, 22.5, 9);
  m.edge = linearHeights(x, p.He / m.D, 0);
  // The edge page's straight end is the pipe end; developed, the generators
  // stand square on it, so an allowance ea moves that edge ea further from
  // the centre line and the station heights stay net. A negative or missing
  // allowance adds nothing.
  m.edgeAdd = std::isfinite(p.ea) ? std::max(0.0, p.ea) : 0.0;
  const std::vector<double> xh = racetrackStations(x, m.r, m.ext);
  m.halfEdge = linearHeights(xh, m.c11 / m.Rh, p.a);
  m.halfCenter = linearHeights(xh, m.p12 / m.Rh, p.a);
  m.pitch = p.Cb / 16;
  m.seqEdge = seqSide(16);
  m.heart = stadiumSeq(11, {4, 5, 6}, m.pitch, m.ext);
  return m;
}

Cold12Model calcCold12(const Cold12Params& p) {
  Cold12Model m;
  m.De = p.Cp / PI;
  const double re = m.De / 2, Dh = p.Ch / PI;
  m.ext = p.Dd - m.De;
  m.N6 = p.ao / p.nh / 2;
  m.O6 = p.ai / p.nh / 2;
  m.turnInsideR = m.N6 > m.O6 ? m.O6 * p.Dd / (m.N6 - m.O6) : 0;
  m.turnCenterR = m.turnInsideR + p.Dd / 2;
  // The edge's outer height that meets the heart half page.
  m.ho = std::sqrt(std::max(0.0, m.N6 * m.N6 + Dh * Dh - m.De * m.De));
  const std::vector<double> x = roundStations(re, 30, 7);
  m.edge = linearHeights(x, (m.ho - p.hi) / m.De, p.hi + p.a);
  m.heart = linearHeights(racetrackStations(x, re, m.ext), (m.N6 - m.O6) / p.Dd, m.O6 + p.a);
  m.pitch = p.Cp / 12;
  m.seqEdge = seqSide(12);
  m.heartSeq = stadiumSeq(9, {3, 4, 5}, m.pitch, m.ext);
  return m;
}

Cold16Model calcCold16(const Cold16Params& p) {
  Cold16Model m;
  m.D = p.Cp / PI;
  const double r = m.D / 2;
  m.Dc = (p.Cc - p.Cp) / 2 + m.D;
  m.ext = m.Dc - m.D;
  const double J = p.ai / p.nh / 2, K = p.ao / p.nh / 2;
  m.turnInsideR = K > J ? J * m.Dc / (K - J) : 0;
  m.turnCenterR = m.turnInsideR + m.Dc / 2;
  // Whole degrees first, then subtracted: the reference table works that way.
  const double refDeg = std::acos(std::sqrt(std::max(0.0, m.Dc * m.Dc - m.D * m.D)) / m.Dc) / RAD;
  m.refEdgeDeg = 90 - std::floor(refDeg);
  m.refHeartDeg = 90 - 2 * m.refEdgeDeg;
  m.refArc = m.refHeartDeg / 90 * m.Dc * PI / 2;
  const std::vector<double> x = roundStations(r, 22.5, 9);
  // Net heights shared among the edge pages, without the allowance.
  m.edge = linearHeights(x, (p.ho - p.hi) / p.ne / m.D, p.hi / p.ne);
  const std::vector<double> xh = racetrackStations(x, r, m.ext);
  m.center = linearHeights(xh, (K - J) / m.Dc, J + p.a);
  m.linkEdge = linearHeights(xh, p.he / m.Dc, p.a);
  m.linkCenter = linearHeights(xh, p.hc / m.Dc, p.a);
  m.pitch = p.Cp / 16;
  m.seqEdge = seqSide(16);
  m.heartSeq = stadiumSeq(11, {4, 5, 6}, m.pitch, m.ext);
  return m;
}

double seamAllowanceMm(double a, double unitToMm) {
  if (!std::isfinite(a) || a < 0) throw KernelError("环缝搭接必须为非负数");
  if (!std::isfinite(unitToMm) || unitToMm <= 0) throw KernelError("单位换算系数无效");
  return a * unitToMm;
}

}  // namespace sm::kernel
