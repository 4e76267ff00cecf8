// Segmented (lobster-back) elbows: the station heights of a half page, plus
// the radii, arcs and angles the pages show. Station 0 is the inner arc of
// the bend. Lengths in the caller's unit; angles radians unless named Deg.
#pragma once

#include <optional>
#include <vector>

#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

// ---- round elbows ------------------------------------------------------------
struct ElbowStation {
  double deg = 0;             // station angle from the inner arc
  double x = 0;               // generator's distance from the inner arc across the section
  double h = 0;               // half-page height
  double lower = 0;           // anti-swelling lower page
  double upper = 0;           // anti-swelling upper page
  std::optional<double> cut;  // shortened height (elbow of any angle)
};

struct ElbowModel {
  double D = 0, rho = 0;
  std::vector<ElbowStation> st;
  double pitch = 0;
  std::vector<int> seq;
  // Added by calcElbow90 / calcElbowAny.
  std::optional<double> R, th;
  std::optional<double> arcOut, arcInsOut, arcInsIn, chordIn;
  std::optional<double> heartsW;  // calcElbow90 only; null without hearts
  std::optional<double> bendDeg, insOut, insIn;
  std::optional<double> seamAllowance;  // millimetres
};

struct ElbowCoreParams {
  double C = 0, R = 0, th = 0;
  int n = 12;
  double a = 0, k = 0, f = 0;
};

struct Elbow90Params {
  int P = 2;
  double C = 0, d = 0, a = 0;
  int n = 12;
  std::optional<double> arc, chord;  // chord wins when given
  double k = 0, f = 0, edge = 0;
  int hearts = 0;
  double chordDeg = 45;
};

struct ElbowAnyParams {
  int P = 2;
  double C = 0, d = 0, arcO = 0, arcI = 0, a = 0, k = 0, cut = 0;
  int n = 12;
};

ElbowModel elbowCore(const ElbowCoreParams& p);
ElbowModel calcElbow90(const Elbow90Params& p);
ElbowModel calcElbowAny(const ElbowAnyParams& p);

// ---- racetrack-heart elbows ----------------------------------------------------
struct DoorParams {
  double Cb = 0, Ch = 0, He = 0;
  int nh = 2;
  double a = 0, ea = 0;
};

struct DoorModel {
  double D = 0, r = 0, edgeDeg = 0, heartDeg = 0, ext = 0, Rh = 0;
  double c11 = 0, p12 = 0, c9 = 0, c10 = 0, F8 = 0, F9 = 0;
  std::vector<double> edge;                  // 9 edge-page heights
  double edgeAdd = 0;                        // straight bottom-edge allowance of the edge pages
  std::vector<double> halfEdge, halfCenter;  // 11 heart half-page heights
  double pitch = 0;
  std::vector<int> seqEdge;
  StadiumSeq heart;
  std::optional<double> seamAllowance;
};

struct Cold12Params {
  double Cp = 0, Ch = 0, Dd = 0, hi = 0, ao = 0, ai = 0;
  int nh = 1;
  double a = 0;
};

struct Cold12Model {
  double De = 0, ext = 0, ho = 0, N6 = 0, O6 = 0, turnInsideR = 0, turnCenterR = 0;
  std::vector<double> edge;   // 7 heights
  std::vector<double> heart;  // 9 half heights
  double pitch = 0;
  std::vector<int> seqEdge;
  StadiumSeq heartSeq;
  std::optional<double> seamAllowance;
};

struct Cold16Params {
  double Cp = 0, ho = 0, hi = 0;
  int ne = 1;
  double a = 0, Cc = 0, ao = 0;
  int nh = 1;
  double ai = 0, he = 0, hc = 0;
};

struct Cold16Model {
  double D = 0, Dc = 0, ext = 0, turnInsideR = 0, turnCenterR = 0;
  std::vector<double> edge;                          // 9 heights, net, divided by ne
  std::vector<double> center, linkEdge, linkCenter;  // 11 half heights each
  double pitch = 0;
  std::vector<int> seqEdge;
  StadiumSeq heartSeq;
  double refEdgeDeg = 0, refHeartDeg = 0, refArc = 0;
  std::optional<double> seamAllowance;
};

DoorModel calcDoor(const DoorParams& p);
Cold12Model calcCold12(const Cold12Params& p);
Cold16Model calcCold16(const Cold16Params& p);

// The seam lap in millimetres, checked; throws the lap's or the factor's sentence.
double seamAllowanceMm(double a, double unitToMm);

// A copy of the model carrying the seam lap; heights are untouched.
template <class Model>
Model applySeamAllowance(Model model, double a, double unitToMm) {
  model.seamAllowance = seamAllowanceMm(a, unitToMm);
  return model;
}

}  // namespace sm::kernel
