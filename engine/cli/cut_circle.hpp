// A whole circle on the cut layer, centred on the origin: the round part of
// the benchmark sets' discs, flanges and rings.
#pragma once

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::cli {

inline sheet::SheetEntity cutCircle(double r) {
  sheet::SheetEntity e;
  e.type = "CIRCLE";
  e.layer = "CUT";
  e.x = e.y = 0;
  e.r = r;
  e.points = {{0, 0}};
  return e;
}

}  // namespace sm::cli
