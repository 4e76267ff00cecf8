/*
 * Parses number texts the way the form's JavaScript side accepts them, and reads typed values out
 * of a Request. trimJs strips the same white space JavaScript's trim removes, decimalPrefix
 * measures a plain signed decimal with an optional fraction and exponent, and parseNumber accepts
 * a text only when the whole trimmed text is such a number and finite. The Request readers build
 * on stored(): val and sv fall back to a default, cnt demands a whole number and throws otherwise,
 * and fmt picks the decimals by unit.
 */
#include "sheetmetal/catalogue/values.hpp"

#include <cmath>
#include <cstdlib>

#include "sheetmetal/number_text.hpp"

namespace sm::catalogue {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Multi-byte white space of JavaScript's trim, as UTF-8.
constexpr const char* WIDE_SPACES[] = {"\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                       "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
                                       "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                       "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                       "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};

// Length of a decimal number at the start of s, or 0 when there is none.
size_t decimalPrefix(const std::string& s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t intDigits = 0, fracDigits = 0;
  while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
  }
  // At least one digit is needed, so "." and "-" give 0, while ".5" and "5." are accepted.
  if (intDigits + fracDigits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < s.size() && isDigit(s[j])) ++j, ++expDigits;
    // An "e" with no exponent digits rejects the whole prefix, so "1e" gives 0 rather than 1.
    if (expDigits == 0) return 0;
    i = j;
  }
  return i;
}

}  // namespace

// `i` must lie inside `s`; `len` is written only when the result is true, with the byte length of
// the matched character.
bool isJsSpaceAt(const std::string& s, size_t i, size_t* len) {
  const char c = s[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
    *len = 1;
    return true;
  }
  for (const char* w : WIDE_SPACES) {
    const std::string ws(w);
    if (s.compare(i, ws.size(), ws) == 0) {
      *len = ws.size();
      return true;
    }
  }
  return false;
}

std::string trimJs(const std::string& s) {
  size_t b = 0, len = 0;
  while (b < s.size() && isJsSpaceAt(s, b, &len)) b += len;
  size_t e = s.size();
  for (;;) {
    // Step back over one white-space character if it ends the text.
    bool found = false;
    // Trying endings of one, two and three bytes, and requiring the match to be exactly that long,
    // finds a multi-byte space only when it ends at `e`; `k <= e - b` keeps the step from reaching
    // into the part already trimmed at the front, so all-space text ends up empty.
    for (size_t k = 1; k <= 3 && k <= e - b; ++k)
      if (isJsSpaceAt(s, e - k, &len) && len == k) {
        e -= k;
        found = true;
        break;
      }
    if (!found) break;
  }
  return s.substr(b, e - b);
}

std::optional<double> parseNumber(const std::string& text) {
  const std::string t = trimJs(text);
  if (t.empty() || decimalPrefix(t) != t.size()) return std::nullopt;
  // strtod runs only on text that passed the check above; an overflowing text such as "1e999"
  // gives infinity and is rejected on the next line.
  const double x = std::strtod(t.c_str(), nullptr);
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

const std::string* Request::stored(const std::string& id) const {
  auto it = vals.find(id);
  return it == vals.end() ? nullptr : &it->second;
}

// A missing, empty or unparsable text gives `def`.
double Request::val(const std::string& id, double def) const {
  const std::string* s = stored(id);
  if (!s || s->empty()) return def;
  return parseNumber(*s).value_or(def);
}

std::string Request::raw(const std::string& id, const std::string& def) const {
  const std::string* s = stored(id);
  return s ? *s : def;
}

// The default is used only for a missing or empty text, and it must be whole too: "3" gives 3,
// "2.5" or "abc" throws, and empty with a default of 12 gives 12.
double Request::cnt(const std::string& id, double def) const {
  const std::string* s = stored(id);
  double v = def;
  if (s && !s->empty()) {
    // A text that is no number at all is not a whole number either.
    auto p = parseNumber(*s);
    if (!p) throw CountError();
    v = *p;
  }
  if (!std::isfinite(v) || std::floor(v) != v) throw CountError();
  return v;
}

// Unlike raw, an empty stored text also falls back to `def`.
std::string Request::sv(const std::string& id, const std::string& def) const {
  const std::string* s = stored(id);
  return (!s || s->empty()) ? def : *s;
}

// Millimetres show one decimal and any other unit shows two.
std::string Request::fmt(double v) const { return catalogue::fmt(v, unit == UNIT_MM ? 1 : 2); }

std::string fmt(double v, int dp) { return pageFixed(v, dp); }

std::string plain(double v) { return numberText(v); }

}  // namespace sm::catalogue
