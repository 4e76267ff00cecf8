#include "sheetmetal/number_text.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace sm {
namespace {

constexpr int MAX_FIXED_DIGITS = 100;
constexpr const char* FIXED_DIGITS_ERROR = "toFixed() digits argument must be between 0 and 100";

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
    if (c == '.') pointPos = static_cast<int>(digits.size());
    else digits.push_back(c);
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

}  // namespace

std::string numberText(double x) {
  if (std::isnan(x)) return "NaN";
  if (x == 0) return "0";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  std::string sign = x < 0 ? "-" : "";
  return sign + layoutShortest(shortestDigits(std::fabs(x)));
}

std::string toFixed(double x, int digits) {
  // Checked first, as JavaScript does; it also keeps the digit lookup below
  // inside the expansion.
  if (digits < 0 || digits > MAX_FIXED_DIGITS) throw std::range_error(FIXED_DIGITS_ERROR);
  if (std::isnan(x)) return "NaN";
  if (std::fabs(x) >= 1e21) return numberText(x);
  // Only the digit after the kept ones decides (5 or more rounds up, halves
  // away from zero, unlike printf's ties-to-even). The long expansion gets that
  // digit untouched by {fmt}'s own rounding far beyond it, which could only
  // carry this far through a run of nines no double has.
  std::string exact = fmt::format("{:.1100f}", std::fabs(x));
  const size_t point = exact.find('.');
  std::string kept = exact.substr(0, point + (digits > 0 ? 1 + digits : 0));
  if (exact[point + 1 + digits] >= '5') incrementDigits(kept);
  // A negative value keeps its sign even when it rounds to zero: "-0.00".
  return (x < 0 ? "-" : "") + kept;
}

double jsRound(double x) {
  if (!std::isfinite(x) || x == 0) return x;
  if (x > 0 && x < 0.5) return 0.0;
  if (x < 0 && x >= -0.5) return -0.0;
  const double r = std::floor(x);
  return (x - r >= 0.5) ? r + 1 : r;
}

}  // namespace sm
