#include "sheet/dxf_number.hpp"

#include <fast_float/fast_float.h>

#include <cmath>

namespace sm::sheet::dxf {

// The grammar is [sign] digits [. digits] [e [sign] digits] with at least one
// mantissa digit: the parser's own general format, which takes no plus sign
// and whose infinities and NaN are refused as not finite. One pass, since a
// drawing is mostly numbers.
std::optional<double> readDxfNumber(std::string_view text) {
  const char* first = text.data();
  const char* const last = first + text.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '+' || *first == '-')) return std::nullopt;
  }
  double value = 0;
  const auto result = fast_float::from_chars(first, last, value);
  if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace sm::sheet::dxf
