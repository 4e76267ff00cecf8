// Reducers, cones, bands and spherical caps: every conical development.
// Development angles are radians unless a name says degrees. Allowances
// run along the generators: ab outward at the big end, as inward at the
// small end; lap is the width of the seam lap beside each seam edge.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

struct Allowances {
  double ab = 0, as = 0, lap = 0;
};

// ---- sector pieces (shared by every conical piece) ----------------------------

struct SectorColumn {
  double phi = 0, lo = 0, hi = 0;  // angle, inner and outer radius of the cut outline
  bool lap = false;
};

// P(rho, phi) places a polar point: apex at the origin, bisector up
// (negative y in drawing coordinates).
struct SectorPiece {
  double A = 0;
  std::vector<SectorColumn> cols;
  std::function<Pt(double, double)> P;
  Polyline outline;
  Records cutGeo;
  BBox box{};
  Polyline netOuter, netInner;
  std::array<Pt, 2> seam0{}, seam1{};  // [small-end point, big-end point]
};

// fb, fs: the net big and small radius as functions of the angle in [0, A].
struct SectorInput {
  double A = 0;
  std::function<double(double)> fb, fs;
  double ab = 0, as = 0, lap = 0;
  std::vector<double> phis;
};
SectorPiece sectorPiece(const SectorInput& in);

// ---- universal reducer --------------------------------------------------------------

struct ReducerStation {
  int i = 0;
  double deg = 0, Lb = 0, Ls = 0, Lu = 0;
};
struct ReducerDev {
  double phi = 0, Lb = 0, Ls = 0;
};

struct ReducerModel {
  double R = 0, r = 0, Hb = 0, Hs = 0;
  std::vector<ReducerStation> st;
  std::vector<ReducerDev> dev;
  double totalAngle = 0, stepB = 0, stepS = 0;
};

// e: how far the small circle's station-0 point lies inward of the big one's.
struct ReducerInput {
  double Cb = 0, Cs = 0, h = 0, e = 0;
  int n = 12;
};
ReducerModel calcReducer(const ReducerInput& in);
SectorPiece reducerPiece(const ReducerModel& model, const Allowances& allow);
std::vector<SectorPiece> reducerPieces(const ReducerModel& model, const Allowances& allow, int count);
SectorPiece reducerPieceRange(const ReducerModel& model, double phi0, double phi1, const Allowances& allow);
ReducerDev reducerDevAt(const ReducerModel& model, double t);

struct ReducerShapeBox {
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0, W = 0, H = 0;
};
struct ReducerShape {
  Polyline outer, inner;
  ReducerShapeBox box;
  Polyline out, inn;  // station points on the big and small net edges
};
ReducerShape reducerShape(const ReducerModel& model);

// ---- triangulated eccentric reducer --------------------------------------------------

struct TriModel {
  double R = 0, r = 0, X = 0, h = 0;
  std::array<double, 13> lines{};  // big point k to small point k, 15 degree steps
  std::array<double, 12> diag{};   // big point k to small point k + 1
  double arcB = 0, arcS = 0;
};
// e: a positive value moves the small end outward (opposite to ReducerInput).
struct TriInput {
  double h = 0, Cb = 0, Cs = 0, e = 0;
};
TriModel calcTri(const TriInput& in);

struct TriFlat {
  Polyline big, small;        // one placed half, lines 13 down to 1
  std::function<Pt(Pt)> ref;  // the mirror across line 1
  Polyline B, S, Be, Se;      // 25 points, lines 13 ... 1 ... 13
  int Lz = 24;
  Pt n0{}, nL{};
  Polyline outline;
  Records cutGeo;
  std::optional<int> from, to;  // line indices of a split piece
};
TriFlat triFlatGeometry(const TriModel& model, const Allowances& allow);
std::vector<TriFlat> triFlatPieces(const TriModel& model, const Allowances& allow, int count);

// ---- right cone, bands, spherical cap ---------------------------------------------------

struct ConeModel {
  double rs = 0, rb = 0, ang = 0, angDeg = 0, chordB = 0, chordS = 0, height = 0;
  double trapB = 0, trapS = 0, trapH = 0, cutC = 0;
};
struct ConeInput {
  double Cb = 0, Cs = 0, L = 0;
  int parts = 1;
  double cut = 0;
};
ConeModel calcCone(const ConeInput& in);
SectorPiece coneFlatPiece(const ConeModel& model, const Allowances& allow);
std::vector<SectorPiece> coneFlatPieces(const ConeModel& model, const Allowances& allow, int count);

struct BandRow {
  int m = 0;
  double c = 0, rin = 0, rout = 0, Clo = 0, Chi = 0, arcLo = 0, arcHi = 0, W = 0, chordLo = 0, chordHi = 0;
};
struct BandModel {
  double rs = 0, rb = 0;
  std::vector<BandRow> rows;
  int total = 0;
};
struct BandInput {
  double Cb = 0, Cs = 0, L = 0;
  std::vector<double> cs;  // band slant lengths from the big end
  int n = 1;               // pieces per band
};
BandModel calcBands(const BandInput& in);
SectorPiece bandFlatPiece(const BandRow& row, const Allowances& allow);

struct CapNode {
  int m = 0;
  double deg = 0, rad = 0, circ = 0, arcOne = 0;
};
struct CapRing {
  int m = 0;
  double bw = 0, sw = 0, ds = 0, rin = 0, rout = 0, chordB = 0, chordS = 0;
};
// phi and dphiDeg are degrees here.
struct CapModel {
  double a = 0, Rs = 0, phi = 0, arc = 0, ds = 0, dphiDeg = 0, bigC = 0;
  std::vector<CapNode> nodes;
  std::vector<CapRing> rings;
  double capR = 0;
};
struct CapInput {
  double C = 0, rise = 0, cap = 0;
  int gores = 3, segs = 1;
};
CapModel calcCap(const CapInput& in);
// None when the small-end allowance and the lap do not fit in the ring.
std::optional<SectorPiece> capFlatPiece(const CapRing& ring, const Allowances& allow);

}  // namespace sm::kernel
