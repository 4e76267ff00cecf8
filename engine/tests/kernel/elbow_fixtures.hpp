// Elbows the workshop numbers were published for, shared by the elbow tests.
#pragma once

#include "sheetmetal/kernel/elbow.hpp"

namespace sm::kernel::testing {

// 90° elbow, 12 parts, 7 pages, measured on the steel outer arc.
inline Elbow90Params workshopElbow() {
  Elbow90Params p;
  p.P = 7;
  p.C = 120;
  p.arc = 65;
  p.d = 21.9;
  p.a = 0.4;
  p.n = 12;
  return p;
}

inline DoorParams workshopDoor() { return {196, 202, 22, 3, 0.7, 0}; }

}  // namespace sm::kernel::testing
