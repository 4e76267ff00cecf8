// Lug boxes: a flat-topped box with flared walls riding on an insulated pipe,
// made of a belt (body band), a socket (inner wrap plate) and two end caps.
// The cross-section has its origin at the pipe centre, y upward.
#pragma once

#include <string>

#include "sheetmetal/kernel/box.hpp"
#include "sheetmetal/kernel/common.hpp"

namespace sm::kernel {

struct EarBoxInput {
  double C = 0, topW = 0, length = 0, H = 0, flare = 0, kFold = 0, kSock = 0, kComp = 0, kEnds = 0;
};

struct EarBelt {
  double w = 0, l = 0, wall = 0, top = 0, box = 0, end = 0;
};

struct EarSock {
  double l = 0, w = 0, tabL = 0, tabH = 0, off = 0, box = 0, wall = 0;
};

// Points are those of the right half; the cap is symmetric about x = 0.
struct EarCap {
  int n = 2;
  double arcR = 0, arcDeg = 0, topW = 0, topY = 0, cutX = 0, fold = 0;
  Pt foldEnd{}, jogIn{}, stepIn{}, arcEnd{};
  double h = 0, w = 0, faceR = 0;
  Pt faceEnd{};
  double tuck = 0;
};

struct EarBoxModel {
  double r = 0, yTop = 0, ht = 0, wall = 0, ux = 0, uy = 0, nx = 0, ny = 0, tPipe = 0, arcR = 0;
  Pt W1{};
  bool wallHit = false, capHit = false;
  EarBelt belt;
  EarSock sock;
  EarCap cap;
};

EarBoxModel calcEarBox(const EarBoxInput& in);
Polyline earCapOutline(const EarBoxModel& model, int n = 24);
Polyline earCapFace(const EarBoxModel& model, int n = 16);
// mode "cap", "sock" (with the socket's band plate) or anything else (the belt).
Records earBoxNestingGeometry(const EarBoxModel& model, const std::string& mode,
                              const BandPlate& socketPlate = {});

}  // namespace sm::kernel
