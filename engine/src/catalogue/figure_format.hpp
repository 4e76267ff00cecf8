// The length formatter the page hands its figures: the unit's decimals.
#pragma once

#include "sheetmetal/catalogue/values.hpp"
#include "sheetmetal/drawing/figures.hpp"

namespace sm::catalogue {

inline sm::drawing::fig::Fmt pageFmt(const Request& rq) {
  const int dp = rq.unit == UNIT_MM ? 1 : 2;
  return [dp](double v) { return fmt(v, dp); };
}

}  // namespace sm::catalogue
