#include "sheet/dxf_number.hpp"

#include <fast_float/fast_float.h>

#include <cmath>

namespace sm::sheet::dxf {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t digitsFrom(std::string_view s, size_t i) {
  while (i < s.size() && isDigit(s[i])) ++i;
  return i;
}

// Whether the whole text is [sign] digits [. digits] [e [sign] digits] with
// at least one mantissa digit.
bool matchesGrammar(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const size_t intEnd = digitsFrom(s, i);
  size_t mantissaDigits = intEnd - i;
  i = intEnd;
  if (i < s.size() && s[i] == '.') {
    const size_t fracEnd = digitsFrom(s, i + 1);
    mantissaDigits += fracEnd - (i + 1);
    i = fracEnd;
  }
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t expEnd = digitsFrom(s, i);
    if (expEnd == i) return false;
    i = expEnd;
  }
  return i == s.size();
}

}  // namespace

std::optional<double> readDxfNumber(std::string_view text) {
  if (!matchesGrammar(text)) return std::nullopt;
  // The parser takes no leading plus; the grammar has been checked already.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace sm::sheet::dxf
