// Right cones, cones split into bands, and spherical caps in rings of
// petals: each piece is a sector with constant radii.
#include <algorithm>
#include <cmath>

#include "sheetmetal/kernel/reducer.hpp"

namespace sm::kernel {
namespace {

constexpr int CONE_STEPS = 48;  // outline steps of a cone piece
constexpr int RING_STEPS = 30;  // outline steps of a band piece or a petal
constexpr double POINT_RADIUS = 1e-9;
constexpr double PARALLEL_RING = 1e9;  // developed radius of a ring with parallel edges

SectorPiece constantSector(double A, double rout, double rin, double ab, double as, double lap, int steps) {
  SectorInput in;
  in.A = A;
  in.fb = [rout](double) { return rout; };
  in.fs = [rin](double) { return rin; };
  in.ab = ab;
  in.as = as;
  in.lap = lap;
  for (int i = 0; i <= steps; ++i) in.phis.push_back(A * i / steps);
  return sectorPiece(in);
}

// Extent along the bisector of a sector ring of half angle hf, apex at the
// origin: the top is the outer arc's middle; the bottom is the inner arc's
// ends while they stay above the apex, else the outer arc's ends (or, past
// a half turn, the outer arc's far side).
double sectorHeight(double rin, double rout, double hf) {
  const double lowest = hf >= PI ? -1 : std::cos(hf);
  return rout - (lowest >= 0 ? rin * lowest : rout * lowest);
}

}  // namespace

ConeModel calcCone(const ConeInput& in) {
  ConeModel m;
  m.rs = in.Cs * in.L / (in.Cb - in.Cs);
  m.rb = m.rs + in.L;
  m.ang = in.Cb / m.rb;
  m.angDeg = m.ang / RAD;
  const double hf = m.ang / 2;
  m.chordB = 2 * m.rb * std::sin(hf);
  m.chordS = 2 * m.rs * std::sin(hf);
  m.height = sectorHeight(m.rs, m.rb, hf);
  m.trapB = in.Cb / in.parts / 2;
  m.trapS = in.Cs / in.parts / 2;
  m.trapH = in.L;
  m.cutC = in.Cb * (m.rs + in.cut) / m.rb;
  return m;
}

SectorPiece coneFlatPiece(const ConeModel& model, const Allowances& allow) {
  return constantSector(model.ang, model.rb, model.rs, allow.ab, allow.as, allow.lap, CONE_STEPS);
}

std::vector<SectorPiece> coneFlatPieces(const ConeModel& model, const Allowances& allow, int count) {
  if (count <= 1) return {coneFlatPiece(model, allow)};
  const SectorPiece one =
      constantSector(model.ang / count, model.rb, model.rs, allow.ab, allow.as, allow.lap, CONE_STEPS);
  return std::vector<SectorPiece>(count, one);
}

BandModel calcBands(const BandInput& in) {
  BandModel m;
  m.rs = in.Cs * in.L / (in.Cb - in.Cs);
  m.rb = m.rs + in.L;
  const double kk = in.Cb / m.rb;
  double remain = in.L;
  int number = 1;
  for (double c : in.cs) {
    remain -= c;
    BandRow row;
    row.m = number++;
    row.c = c;
    row.rin = remain + m.rs;
    row.rout = row.rin + c;
    row.Clo = kk * row.rout;
    row.Chi = kk * row.rin;
    row.arcLo = row.Clo / in.n;
    row.arcHi = row.Chi / in.n;
    const double al = (row.arcHi / 2) / row.rin;
    row.W = sectorHeight(row.rin, row.rout, al);
    row.chordLo = 2 * row.rout * std::sin((row.arcLo / 2) / row.rout);
    row.chordHi = 2 * row.rin * std::sin(al);
    m.rows.push_back(row);
  }
  m.total = static_cast<int>(in.cs.size()) * in.n;
  return m;
}

SectorPiece bandFlatPiece(const BandRow& row, const Allowances& allow) {
  return constantSector(row.arcHi / row.rin, row.rout, row.rin, allow.ab, allow.as, allow.lap, RING_STEPS);
}

CapModel calcCap(const CapInput& in) {
  CapModel m;
  m.a = in.C / (2 * PI);
  m.Rs = (in.rise * in.rise + m.a * m.a) / (2 * in.rise);
  const double phi = std::asin(std::min(1.0, m.a / m.Rs));
  m.phi = phi / RAD;
  m.arc = m.Rs * phi;
  // The pole cap's radius comes off the meridian first.
  m.ds = (m.arc - in.cap / 2) / in.segs;
  const double dphi = m.ds / m.Rs;
  m.dphiDeg = dphi / RAD;
  m.bigC = 2 * PI * m.Rs;
  m.capR = in.cap / 2;
  for (int k = 0; k <= in.segs; ++k) {
    const double p = phi - dphi * k;
    CapNode node;
    node.m = k + 1;
    node.deg = p / RAD;
    node.rad = m.Rs * std::sin(std::max(0.0, p));
    node.circ = 2 * PI * node.rad;
    node.arcOne = node.circ / in.gores;
    m.nodes.push_back(node);
  }
  for (int k = 0; k < in.segs; ++k) {
    CapRing ring;
    ring.m = k + 1;
    ring.bw = m.nodes[k].arcOne;
    ring.sw = m.nodes[k + 1].arcOne;
    ring.ds = m.ds;
    // A ring that closes at the pole has a point for its small end, never 0/0.
    if (ring.sw <= POINT_RADIUS)
      ring.rin = 0;
    else
      ring.rin = ring.bw - ring.sw > POINT_RADIUS ? ring.sw * m.ds / (ring.bw - ring.sw) : PARALLEL_RING;
    ring.rout = ring.rin + m.ds;
    ring.chordB = 2 * ring.rout * std::sin((ring.bw / 2) / ring.rout);
    ring.chordS = ring.rin > 0 ? 2 * ring.rin * std::sin((ring.sw / 2) / ring.rin) : 0;
    m.rings.push_back(ring);
  }
  return m;
}

std::optional<SectorPiece> capFlatPiece(const CapRing& ring, const Allowances& allow) {
  const bool pole = ring.rin <= POINT_RADIUS;
  if (!pole && ring.rin <= allow.as + allow.lap) return std::nullopt;
  return constantSector(ring.bw / ring.rout, ring.rout, ring.rin, allow.ab, pole ? 0 : allow.as, allow.lap,
                        RING_STEPS);
}

}  // namespace sm::kernel
