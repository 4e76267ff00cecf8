// Shared vocabulary of the unfolding kernel: points, drawing records, the
// mathematical aliases, vector and geometry helpers and the station orders.
// Lengths are in the caller's unit; the kernel never converts.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheetmetal/user_error.hpp"

namespace sm::kernel {

using Pt = std::array<double, 2>;   // [x, y], y grows downward in drawings
using Pt3 = std::array<double, 3>;  // [x, y, z]
using Polyline = std::vector<Pt>;

// A thrown kernel error: one complete user-facing sentence.
struct KernelError : UserError {
  using UserError::UserError;
};

// ---- mathematical aliases --------------------------------------------------
inline constexpr double PI = 3.141592653589793;
inline constexpr double RAD = PI / 180.0;
inline double cosd(double d) { return std::cos(d * RAD); }
inline double sind(double d) { return std::sin(d * RAD); }
// Math.round: halves go up (-2.5 -> -2, 0.49999999999999994 -> 0).
double round(double x);
std::vector<int> range(int n);

// ---- drawing records ---------------------------------------------------------
struct ArcSpan {
  Pt c{};
  double r = 0;
  double a0 = 0, a1 = 0;  // radians, in the record's own x/y
  int i0 = 0, i1 = 0;     // point indices on the circle
};

struct DrawingRecord {
  std::string l;  // layer key: cut, bend, roll, ctr, mark
  bool c = false; // closed contour
  Polyline p;
  std::optional<std::array<double, 3>> circ;  // [cx, cy, r]
  std::optional<std::vector<ArcSpan>> arcs;
};
using Records = std::vector<DrawingRecord>;

// ---- vector helpers (the P2 object) -----------------------------------------
namespace P2 {
Pt sub(Pt a, Pt b);
Pt add(Pt a, Pt b);
Pt mul(Pt a, double k);
double dot(Pt a, Pt b);
double cross(Pt a, Pt b);
double len(Pt a);
Pt unit(Pt a);            // zero stays zero
Pt rot(Pt a, double t);   // counter-clockwise in a y-up frame
}  // namespace P2

// ---- geometry helpers ----------------------------------------------------------
struct BBox {
  double x0, y0, x1, y1, w, h;
};

std::optional<Pt> lineHit(Pt p, Pt d, Pt q, Pt e);
double polyArea(const Polyline& P);
BBox bboxOf(const Polyline& P);
Polyline dedupe(const Polyline& P);
Polyline cutPolyline(const Polyline& P, bool closed);
Pt placeTri(Pt p1, Pt p2, double L1, double L2, std::optional<Pt> prev = std::nullopt);
std::array<Pt, 3> vMark(Pt A, Pt B, double s, Pt nIn, double dep, double angDeg);

// Affine map of the plane triangle (a, b, c) onto the space triangle (A, B, C).
using AffineMap = std::function<Pt3(Pt)>;
AffineMap affMap(Pt a, Pt b, Pt c, Pt3 A, Pt3 B, Pt3 C);

double lapWrapValue(const std::vector<double>& vals, const std::vector<double>& xs, double x0);

// ---- station orders ------------------------------------------------------------
std::vector<int> seqSide(int n);
std::vector<int> seqTop(int n);
std::vector<int> seqEnd(int n);

struct StadiumSeq {
  std::vector<int> idx;
  std::vector<double> pos;
};
StadiumSeq stadiumSeq(int nSt, std::array<int, 3> sp, double pitch, double ext);

}  // namespace sm::kernel
