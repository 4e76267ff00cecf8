#include "sheetmetal/json_text.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

namespace sm {
namespace {

constexpr int PLACES = 8;
constexpr double POW10[PLACES + 1] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr double DIGITS_LIMIT = 1e15;  // at most 15 significant digits
// How near the edge of v's rounding interval a decimal may lie, in ulps from
// v: the library narrows the interval by a few 64-bit units (about 1/1000 ulp).
constexpr double INSIDE = 0.5 - 1.0 / 64;
constexpr uint64_t FRACTION_BITS = (uint64_t{1} << 52) - 1;

// For v > 0: two decimals of at most 15 significant digits lie further apart
// than v's rounding interval is wide, so one such decimal inside it is v's
// only shortest form, and when it lies well inside, the library's digit
// generation ends on exactly its digits. Most numbers a drawing holds are
// such decimals with at most 8 places: they are found with one rounding
// instead of the general digit generation. Anything else is left to the library.
bool shortDecimal(double v, char* digits, int& len, int& exponent) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // At a power of two the interval below is narrower: left to the library.
  if (!(v < DIGITS_LIMIT) || (bits & FRACTION_BITS) == 0) return false;
  ++bits;
  double next;
  std::memcpy(&next, &bits, sizeof next);
  int places = PLACES;
  while (places > 0 && v * POW10[places] >= DIGITS_LIMIT) --places;
  const double p = POW10[places];
  const double m = std::floor(v * p + 0.5);
  // Exactly v·p − m when the decimal m / p lies within an ulp of v.
  if (m < 1 || !(std::fabs(std::fma(v, p, -m)) <= (next - v) * p * INSIDE)) return false;
  auto n = static_cast<uint64_t>(m);
  exponent = -places;
  for (; n % 10 == 0; n /= 10) ++exponent;
  // Two digits a step, from the last.
  static constexpr char PAIRS[] =
      "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
      "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";
  char text[20];
  char* const end = text + sizeof text;
  char* at = end;
  for (; n >= 100; n /= 100) at -= 2, std::memcpy(at, PAIRS + 2 * (n % 100), 2);
  if (n >= 10)
    at -= 2, std::memcpy(at, PAIRS + 2 * n, 2);
  else
    *--at = static_cast<char>('0' + n);
  len = static_cast<int>(end - at);
  std::memcpy(digits, at, static_cast<size_t>(len));
  return true;
}

}  // namespace

void appendJsonText(std::string& out, std::string_view s) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;  // start of the bytes not yet copied
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += {'\\', 'u', '0', '0', HEX[c >> 4], HEX[c & 15]};
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

void appendJsonNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  std::array<char, 64> buf;
  buf[0] = '-';  // overwritten by the first digit when v is not negative
  char* digits = buf.data() + (std::signbit(v) ? 1 : 0);
  int len = 0, exponent = 0;
  const char* end = v != 0 && shortDecimal(std::fabs(v), digits, len, exponent)
                        ? nlohmann::detail::dtoa_impl::format_buffer(digits, len, exponent, -4, 15)
                        : nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), static_cast<size_t>(end - buf.data()));
}

}  // namespace sm
