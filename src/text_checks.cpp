/*
 * Checks that a byte string is well-formed UTF-8 by decoding each multibyte sequence and
 * range-checking its code point, and returns a copy with only ASCII letters lowercased.
 */
#include "text_checks.hpp"

#include <cstdint>

namespace ovsm {

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    size_t extra;
    std::uint32_t cp, min;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte's high bits give the continuation count and the payload bits; min rejects
    // overlong forms, e.g. C0 80 decodes to 0, which is below 0x80.
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
      min = 0x10000;
    } else
      return false;
    // The last continuation byte sits at i + extra, so that index must lie inside the text.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<std::uint8_t>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace ovsm
