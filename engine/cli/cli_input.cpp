/*
 * Checks command-line text before the engine sees it. strictNumber first matches the whole string
 * against a plain decimal grammar and only then converts it with strtod, so strtod's wider syntax
 * (hex, inf, nan, leading spaces) never gets through. lengthOption adds the coordinate range and
 * the sign rule on top of that. readProjectFile asks the file system for the size before opening
 * the file, so an oversized project is refused without its bytes being read.
 */
#include "cli_input.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "sheetmetal/machine/project_file.hpp"
#include "sheetmetal/shown_name.hpp"

namespace sm::cli {
namespace {

constexpr double LENGTH_LIMIT = 1e7;  // mm, the sheet geometry's coordinate range

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-] digits [. digits] [e [+-] digits], or [+-] . digits [...]
bool decimalSyntax(const std::string& s) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && isDigit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && isDigit(s[i])) ++i, ++digits;
  }
  // At least one digit must appear before or after the point, so "", "+" and "." are refused while
  // ".5" and "5." pass.
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < n && isDigit(s[i])) ++i, ++exp;
    // An exponent marker needs digits after it: "1e" and "1e+" fail here.
    if (exp == 0) return false;
  }
  // Anything left over, such as "12mm" or "1 ", makes the whole text invalid.
  return i == n;
}

}  // namespace

std::optional<double> strictNumber(const std::string& text) {
  if (!decimalSyntax(text)) return std::nullopt;
  const double x = std::strtod(text.c_str(), nullptr);
  // The grammar alone lets huge exponents through: "1e999" passes it, but strtod gives infinity,
  // which is refused here.
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

bool lengthOption(const std::string& text, double& out, bool allowNegative) {
  const auto x = strictNumber(text);
  // With LENGTH_LIMIT at 1e7, "-3" fails unless allowNegative is set, and "2e7" fails either way.
  // On refusal, out is left untouched.
  if (!x || std::fabs(*x) > LENGTH_LIMIT || (!allowNegative && *x < 0)) return false;
  out = *x;
  return true;
}

std::string badNumberMessage(const std::string& option, const std::string& text) {
  return "命令行参数 " + shownName(option) + " 须为有效范围内的数字：" + shownName(text);
}

std::string fileRefusal(const char* sentence, const std::string& path) { return sentence + shownName(path); }

std::optional<std::string> readProjectFile(const std::string& path, std::string& message) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return message = fileRefusal(FILE_UNREADABLE, path), std::nullopt;
  // A size refusal uses the fixed sentence alone, without the path.
  if (size > nesting::MAX_PROJECT_BYTES) return message = nesting::PROJECT_TOO_LARGE, std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return message = fileRefusal(FILE_UNREADABLE, path), std::nullopt;
  // What text the bytes hold is the engine's reader's to say, as on the page.
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace sm::cli
