// Flat components that need no development: a plate of up to three
// rectangles side by side, a triangle solved from three of its sides and
// angles, and a box sheet folded into a barrel, a U or a corner box.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

// ---- variable plate ---------------------------------------------------------------
struct VariablePlateInput {
  double w1 = 0, l1 = 0, w2 = 0, l2 = 0, w3 = 0, l3 = 0;
  std::string align;  // "end": one end aligned; anything else: centred on the longest
};

// Outline counter-clockwise in a y-up frame; joints leave no points.
struct VariablePlate {
  Polyline outline;
  double W = 0, H = 0;
  int parts = 0;
};

VariablePlate variablePlate(const VariablePlateInput& in);
Records variablePlateFlatGeometry(const VariablePlate& plate);

// ---- triangle solver ------------------------------------------------------------------
// Sides A, B, C face the angles E, F, G (degrees); an empty entry is unknown.
struct TriangleKnown {
  std::optional<double> A, B, C, E, F, G;
};

struct TriangleSides {
  double A = 0, B = 0, C = 0;
};
struct TriangleAngles {
  double E = 0, F = 0, G = 0;
};

// ok with sides and angles (and maybe a warning), or not ok with need or reason.
struct TriangleSolution {
  bool ok = false;
  TriangleSides sides;
  TriangleAngles angles;
  std::optional<std::string> warning;
  std::optional<int> need;
  std::optional<std::string> reason;
};

TriangleSolution solveTriangle(const TriangleKnown& known);

// ---- box sheet ------------------------------------------------------------------------
struct BoxNotch {
  double d = 0;  // depth, 0 for none
  double a = 0;  // opening angle in degrees
};

struct BoxSheetInput {
  double len = 0;
  std::vector<double> sides;  // [long, wide, long, wide]
  double lapW = 0, lapL = 0;
  BoxNotch m1, m2;   // at the open end (y = len) and at the other end (y = 0)
  std::string ends;  // "cut": the whole outline; anything else: ends left uncut
};

struct BoxCut {
  Polyline p;
  bool c = false;
};

struct BoxSheet {
  double X = 0, Y = 0;
  std::vector<double> xs, J;
  Polyline outline;
  std::vector<BoxCut> cuts;
  std::string ends;
  std::vector<std::pair<std::string, double>> faces;
  std::array<double, 4> sides{};
};

struct BoxSheetFlat {
  Polyline outline;
  Records cutGeo, nestingGeo;
};

BoxSheet boxSheet(const BoxSheetInput& in);
BoxSheetFlat boxSheetFlatGeometry(const BoxSheet& sheet);

}  // namespace sm::kernel
