#include "sheetmetal/number_text.hpp"
#include "sheetmetal/user_error.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sm {
namespace {

constexpr int MAX_FIXED_DIGITS = 100;
// Places after the point of the longest binary fraction a double holds (2^-1074).
constexpr int MAX_EXPANSION_PLACES = 1074;
constexpr const char* FIXED_DIGITS_ERROR = "小数位数必须在 0 到 100 之间";

// Shortest round-tripping digits of a positive finite x as (digits, n) with
// x = 0.digits × 10^n. {fmt} picks the shortest digits nearest the exact value.
struct Shortest {
  std::string digits;
  int n;
};

Shortest shortestDigits(double x) {
  const std::string s = fmt::format("{}", x);
  std::string mantissa = s;
  int exp10 = 0;
  if (auto e = s.find('e'); e != std::string::npos) {
    mantissa = s.substr(0, e);
    exp10 = std::stoi(s.substr(e + 1));
  }
  std::string digits;
  int pointPos = -1;
  for (char c : mantissa) {
    if (c == '.')
      pointPos = static_cast<int>(digits.size());
    else
      digits.push_back(c);
  }
  if (pointPos < 0) pointPos = static_cast<int>(digits.size());
  // strip leading zeros (0.00123 -> digits 123, point moves left)
  size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  pointPos -= static_cast<int>(lead);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, pointPos + exp10};
}

std::string layoutShortest(const Shortest& s) {
  const std::string& d = s.digits;
  const int k = static_cast<int>(d.size());
  const int n = s.n;
  if (k <= n && n <= 21) return d + std::string(n - k, '0');
  if (0 < n && n <= 21) return d.substr(0, n) + "." + d.substr(n);
  if (-6 < n && n <= 0) return "0." + std::string(-n, '0') + d;
  const int e = n - 1;
  std::string out = d.substr(0, 1);
  if (k > 1) {
    out += '.';
    out += d.substr(1);
  }
  out += e >= 0 ? "e+" : "e-";
  out += std::to_string(std::abs(e));
  return out;
}

// Adds one unit at the last digit of a decimal digit string.
void incrementDigits(std::string& digits) {
  for (int i = static_cast<int>(digits.size()) - 1; i >= 0; --i) {
    if (digits[i] == '.') continue;
    if (digits[i] < '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

// The integer scaling below multiplies the 53-bit significand by 10^digits in
// 128 bits, which holds for up to 19 digits.
constexpr int MAX_SCALED_DIGITS = 19;
constexpr double TWO_TO_53 = 9007199254740992.0;
constexpr uint64_t TEN_TO_19 = 10000000000000000000ull;

using Wide = unsigned __int128;

uint64_t powerOfTen(int n) {
  uint64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// round(x · 10^digits) for 0 <= x < 2^53, halves up, computed exactly:
// x = m · 2^-shift, so x · 10^digits = m · 10^digits / 2^shift, an integer
// quotient and remainder with no rounding on the way.
Wide scaledHalfUp(double x, int digits) {
  int exp2 = 0;
  const double fraction = std::frexp(x, &exp2);  // x = fraction · 2^exp2, fraction in [0.5, 1)
  const auto m = static_cast<uint64_t>(std::ldexp(fraction, 53));
  const Wide scaled = static_cast<Wide>(m) * powerOfTen(digits);
  const int shift = 53 - exp2;
  if (shift <= 0) return scaled;  // x = m, a whole number
  if (shift >= 128) return 0;     // scaled < 2^127 is below half of 2^shift
  const Wide whole = scaled >> shift;
  const Wide rest = scaled - (whole << shift);
  return whole + (rest >= (static_cast<Wide>(1) << (shift - 1)) ? 1 : 0);
}

// Decimal digits of n, least significant first, into `buffer`; returns the count.
int reversedDigits(Wide n, char* buffer) {
  int length = 0;
  while (n >= TEN_TO_19) {
    auto low = static_cast<uint64_t>(n % TEN_TO_19);
    n /= TEN_TO_19;
    for (int i = 0; i < 19; ++i, low /= 10) buffer[length++] = static_cast<char>('0' + low % 10);
  }
  auto rest = static_cast<uint64_t>(n);
  do {
    buffer[length++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  return length;
}

// Writes the integer n as a decimal with `digits` digits after the point.
void appendFixedPoint(std::string& out, Wide n, int digits) {
  char buffer[48];
  int length = reversedDigits(n, buffer);
  while (length < digits + 1) buffer[length++] = '0';
  for (int i = length - 1; i >= 0; --i) {
    out.push_back(buffer[i]);
    if (i == digits && digits > 0) out.push_back('.');
  }
}

// toFixed of 0 <= x < 1e21 with up to MAX_SCALED_DIGITS digits.
void appendFixed(std::string& out, double x, int digits) {
  if (x < TWO_TO_53) return appendFixedPoint(out, scaledHalfUp(x, digits), digits);
  // From 2^53 up every double is a whole number below 2^70.
  appendFixedPoint(out, static_cast<Wide>(x), 0);
  if (digits > 0) out.append(1, '.').append(digits, '0');
}

}  // namespace

std::string numberText(double x) {
  if (std::isnan(x)) return "NaN";
  if (x == 0) return "0";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  std::string sign = x < 0 ? "-" : "";
  return sign + layoutShortest(shortestDigits(std::fabs(x)));
}

std::string toFixedByExpansion(double x, int digits) {
  // Checked first, as JavaScript does; it also keeps the digit lookup below
  // inside the expansion.
  if (digits < 0 || digits > MAX_FIXED_DIGITS) throw UserError(FIXED_DIGITS_ERROR);
  if (std::isnan(x)) return "NaN";
  if (std::fabs(x) >= 1e21) return numberText(x);
  // Only the digit after the kept ones decides (5 or more rounds up, halves
  // away from zero, unlike printf's ties-to-even). x = m · 2^-s has exactly s
  // digits after the point (at most 1074), so writing that many leaves {fmt}
  // nothing to round.
  int exp2 = 0;
  std::frexp(x, &exp2);
  const int exactPlaces = std::min(MAX_EXPANSION_PLACES, std::max(53 - exp2, digits + 1));
  std::string exact = fmt::format("{:.{}f}", std::fabs(x), exactPlaces);
  const size_t point = exact.find('.');
  std::string kept = exact.substr(0, point + (digits > 0 ? 1 + digits : 0));
  if (exact[point + 1 + digits] >= '5') incrementDigits(kept);
  // A negative value keeps its sign even when it rounds to zero: "-0.00".
  return (x < 0 ? "-" : "") + kept;
}

std::string toFixed(double x, int digits) {
  if (digits < 0 || digits > MAX_SCALED_DIGITS || !std::isfinite(x) || std::fabs(x) >= 1e21)
    return toFixedByExpansion(x, digits);
  std::string out = x < 0 ? "-" : "";
  appendFixed(out, std::fabs(x), digits);
  return out;
}

std::string pageFixed(double x, int digits) {
  if (!std::isfinite(x)) return "—";
  std::string s = toFixed(x, digits);
  if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

double jsRound(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  if (x > 0 && x < 0.5) return 0.0;
  if (x < 0 && x >= -0.5) return -0.0;
  const double r = std::floor(x);
  return (x - r >= 0.5) ? r + 1 : r;
}

}  // namespace sm
