// Tees and mitred pipes: station cut-offs of a tee branch (concentric,
// eccentric, universal), of a pipe cut by an oblique plane, the developed
// cutting piece, its outline, the ellipse-hole plate and the rolled-view map.
// The strip angle psi = 2*pi*x/C for a position x along a strip of length C.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

struct TeeStation {
  double deg = 0;  // station angle in degrees
  double h = 0;    // cut-off value
};

// The number model of calcTee, calcTeeUni and calcMiter. `kind` tells them
// apart ("con", "ecc", "uni", "miter"): F = 0 alone cannot, since the
// concentric and eccentric strips start at different stations.
struct TeeModel {
  std::string kind;
  double R = 0, r = 0, F = 0;           // calcTee: main and branch radii, axis offset
  double G = 0, rho = 0, T = 0, s = 0;  // calcTeeUni
  std::vector<TeeStation> st;
  double pitch = 0;
  std::vector<int> seq;
  std::function<double(double)> cutAt;  // cut-off at strip angle psi, period 2*pi
};

struct TeeInput {
  double Cm = 0, Cb = 0;
  int n = 12;
  std::optional<double> e;  // outer offset; none for a concentric tee
};
TeeModel calcTee(const TeeInput& in);

struct TeeUniInput {
  double Cm = 0, Cb = 0, spine = 0, crotch = 0, d = 0;
};
TeeModel calcTeeUni(const TeeUniInput& in);

struct MiterInput {
  double C = 0, H = 0;
};
TeeModel calcMiter(const MiterInput& in);

struct MiterPlane {
  double minor = 0, major = 0, margin = 0, W = 0, H = 0;
};
struct MiterPlaneInput {
  double C = 0, H = 0;
  std::optional<double> margin;
};
MiterPlane miterPlane(const MiterPlaneInput& in);

struct MiterPlaneFlat {
  Polyline box, hole;
  Records cutGeo;
};
MiterPlaneFlat miterPlaneFlatGeometry(const MiterPlane& plane);

struct TeePieceStation {
  double deg = 0, cut = 0, ht = 0;
};

// The developed piece: ht(x) is the piece height at strip position x.
struct TeePiece {
  double C = 0, L = 0, lap = 0, cMax = 0, cMin = 0, W = 0, sheetH = 0;
  std::function<double(double)> ht;
  std::function<double(double)> cut;
  std::vector<TeePieceStation> st;
};

struct TeePieceInput {
  double C = 0, L = 0, lap = 0;
};
TeePiece teePiece(const TeeModel& model, const TeePieceInput& in);
TeePiece miterPiece(const TeeModel& model, const TeePieceInput& in);  // lap ignored

struct TeePieceFlat {
  std::vector<double> xs;
  Records cutGeo;
};
TeePieceFlat teePieceFlatGeometry(const TeePiece& piece, int n);

// Rolled-surface map: pt(psi, y) is the 3-D point at strip angle psi and
// distance y from the branch's free end; the main pipe's axis is X.
struct TeeSurf {
  double r = 0, R = 0;
  std::function<Pt3(double, double)> pt;
};
TeeSurf teeSurf(const std::string& kind, const TeeModel& model, const TeePiece& piece);

}  // namespace sm::kernel
