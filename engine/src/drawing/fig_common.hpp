// Small helpers every figure file shares: option builders for texts and
// dimensions, the colour tokens and one-decimal formatting.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "sheetmetal/drawing/dwg.hpp"
#include "sheetmetal/drawing/figures.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::drawing::fig {

inline constexpr const char* ACCENT = "var(--accent)";
inline constexpr const char* ACCENT_INK = "var(--accent-ink)";
inline constexpr const char* INK2 = "var(--ink-2)";
inline constexpr const char* INK3 = "var(--ink-3)";
inline constexpr const char* MARK = "var(--mark)";
inline constexpr double PAD = 0.05;

using Rows = std::vector<std::pair<std::string, std::string>>;

inline TxtOpt txo(double s2, const std::string& c, const std::string& a = "middle", double dy = 0) {
  TxtOpt o;
  o.s2 = s2;
  o.c = c;
  o.a = a;
  o.dy = dy;
  return o;
}

inline DimOpt dmo(double side, std::optional<int> n = std::nullopt, bool rot = false,
                  std::optional<double> off = std::nullopt) {
  DimOpt o;
  o.side = side;
  o.n = n;
  o.rot = rot;
  o.off = off;
  return o;
}

// A dimension that shows only its value; the number table keeps name and value.
inline DimOpt valueOnly(DimOpt o, const std::string& value) {
  o.print = value;
  return o;
}

inline std::string dec(double v, int dp) { return sm::pageFixed(v, dp); }
inline std::string count(double v) { return sm::numberText(v); }

// The style of a filled band drawn for reading only.
inline Style fillOnly(const std::string& fill, const std::string& more = "") {
  return {"fill=\"" + fill + "\" stroke=\"none\"" + (more.empty() ? "" : " " + more), NO_LAYER};
}

}  // namespace sm::drawing::fig
