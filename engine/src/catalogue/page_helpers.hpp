// Small helpers shared by the elbow, head/plate and box page families.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/catalogue/values.hpp"

namespace sm::catalogue::pagekit {

// A key row in the user's length unit.
inline KeyRow len(std::string name, std::string note, const Request& rq, double v, bool hl) {
  return {std::move(name), std::move(note), rq.fmt(v), hl, std::nullopt};
}
// A key row with its own unit ("°", "" for none, or any other text).
inline KeyRow withUnit(std::string name, std::string note, std::string value, bool hl, std::string unit) {
  return {std::move(name), std::move(note), std::move(value), hl, std::move(unit)};
}

// A count as the kernels take it. Counts far outside int never reach a kernel
// in practice (the pages limit them), but a cast must not overflow.
inline int countInt(double v) {
  if (!(v > -1e9)) return -1000000000;
  if (!(v < 1e9)) return 1000000000;
  return static_cast<int>(v);
}

// A plain number read from a choice whose options are whole numbers; throws
// the count message for a fraction, like cnt does.
inline double wholeChoice(const Request& rq, const std::string& id, double def) {
  const double v = rq.val(id, def);
  if (std::floor(v) != v) throw CountError();
  return v;
}

inline bool oneOf(double v, std::initializer_list<double> options) {
  for (double o : options)
    if (v == o) return true;
  return false;
}

// The length defaults fixed in millimetres (25 mm seam laps) in the user's unit.
inline double mmDefault(const Request& rq, double mm) { return mm / rq.mmScale(); }

}  // namespace sm::catalogue::pagekit
