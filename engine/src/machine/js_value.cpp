/*
 * Turns JSON values into doubles. Real numbers and "$number"-tagged objects pass through, null and
 * booleans become 0 or 1, and strings are trimmed and parsed. Anything else gives NaN. String
 * parsing trims white space from both ends (ASCII and several multi-byte UTF-8 sequences), then
 * accepts empty text as 0, signed Infinity, 0x/0o/0b radix text or strict decimal text, and
 * everything else as NaN. `jsTrim` walks forward with `spaceAt` and backward with `spaceBefore`;
 * `jsLength` counts UTF-16 units from the UTF-8 bytes.
 */
#include "sheetmetal/machine/js_value.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace sm::machine {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// The facade sends NaN and ±Infinity as {"$number": "NaN" | "Infinity" | "-Infinity"}.
const char* const NUMBER_TAG = "$number";

bool isTaggedNumber(const Json& v) {
  return v.is_object() && v.size() == 1 && v.contains(NUMBER_TAG) && v[NUMBER_TAG].is_string();
}

// Any tag text other than the two infinities, "NaN" included, gives NaN.
double taggedValue(const Json& v) {
  const std::string t = v[NUMBER_TAG].get<std::string>();
  if (t == "Infinity") return INF;
  if (t == "-Infinity") return -INF;
  return NaN;
}

// Length in bytes of the UTF-8 white space at `s[i]`, 0 when none.
size_t spaceAt(const std::string& s, size_t i) {
  const unsigned char c = s[i];
  // Single-byte white space is space, plus tab through carriage return.
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  auto at = [&](std::initializer_list<unsigned> bytes) {
    size_t k = 0;
    for (unsigned b : bytes) {
      if (i + k >= s.size() || static_cast<unsigned char>(s[i + k]) != b) return false;
      ++k;
    }
    return true;
  };
  if (at({0xc2, 0xa0})) return 2;
  if (at({0xe1, 0x9a, 0x80}) || at({0xe3, 0x80, 0x80}) || at({0xef, 0xbb, 0xbf})) return 3;
  // A group of three-byte sequences that share their first two bytes, accepted by the third byte;
  // the guard keeps all three bytes in range.
  if (i + 2 < s.size() && c == 0xe2 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
    const unsigned char d = s[i + 2];
    if ((d >= 0x80 && d <= 0x8a) || d == 0xa8 || d == 0xa9 || d == 0xaf) return 3;
  }
  if (at({0xe2, 0x81, 0x9f})) return 3;
  return 0;
}

// Length of the white space that ends at byte `end` (exclusive), 0 when none.
size_t spaceBefore(const std::string& s, size_t end) {
  // Tries one to three bytes back from `end` and accepts the first length that `spaceAt` reports
  // as exactly a whole white-space sequence; `n <= end` keeps the start index from underflowing.
  for (size_t n = 1; n <= 3 && n <= end; ++n)
    if (spaceAt(s, end - n) == n) return n;
  return 0;
}

// Needs non-empty text. It takes an optional sign, at least one digit before or after an optional
// point, and an optional exponent that must have digits, and the whole text must be used. "1." and
// ".5" pass; "." and "1e" fail.
bool decimalText(const std::string& t) {
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == t.size();
}

// Called only when the text is longer than one character. The second character picks the base, and
// a bare prefix such as "0x" gives NaN. Any digit not valid in the base, e.g. "0b2", gives NaN;
// "0x1F" gives 31.
double radixText(const std::string& t) {
  const int base = (t[1] == 'x' || t[1] == 'X') ? 16 : (t[1] == 'o' || t[1] == 'O') ? 8 : 2;
  if (t.size() < 3) return NaN;
  double v = 0;
  for (size_t i = 2; i < t.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                  : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                              : 99;
    if (d >= base) return NaN;
    v = v * base + d;
  }
  return v;
}

double textNumber(const std::string& raw) {
  const std::string t = jsTrim(raw);
  // Empty or all-white-space text counts as 0, not NaN.
  if (t.empty()) return 0;
  if (t == "Infinity" || t == "+Infinity") return INF;
  if (t == "-Infinity") return -INF;
  // A signed radix text such as "-0x1" does not start with '0', so it reaches the decimal check
  // and fails there.
  if (t.size() > 1 && t[0] == '0' && std::string("xXoObB").find(t[1]) != std::string::npos)
    return radixText(t);
  if (!decimalText(t)) return NaN;
  return std::strtod(t.c_str(), nullptr);
}

}  // namespace

// A key with an explicit null counts as absent.
bool given(const Json& obj, const char* key) {
  return obj.is_object() && obj.contains(key) && !obj[key].is_null();
}

bool isNumber(const Json& v) { return v.is_number() || isTaggedNumber(v); }

double numberOf(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (isTaggedNumber(v)) return taggedValue(v);
  return NaN;
}

double jsNumber(const Json& v) {
  if (isNumber(v)) return numberOf(v);
  if (v.is_null()) return 0;
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_string()) return textNumber(v.get<std::string>());
  return NaN;
}

std::string jsTrim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end) {
    const size_t n = spaceAt(s, begin);
    if (n == 0) break;
    begin += n;
  }
  while (end > begin) {
    const size_t n = spaceBefore(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

size_t jsLength(const std::string& s) {
  size_t units = 0;
  for (unsigned char c : s) {
    if ((c & 0xc0) != 0x80) ++units;  // a lead byte starts a code point
    if ((c & 0xf8) == 0xf0) ++units;  // four-byte sequences are surrogate pairs
  }
  return units;
}

}  // namespace sm::machine
