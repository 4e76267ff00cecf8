#include "sheetmetal/shown_name.hpp"

#include <cstdio>

#include "sheetmetal/utf8_text.hpp"

namespace sm {
namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

std::string escaped(const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// U+2400 + c for C0, U+2421 for DEL.
std::string picture(unsigned char c) {
  const unsigned code = c == 0x7F ? 0x2421 : 0x2400 + c;
  return {'\xE2', static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
}

}  // namespace

std::string shownName(std::string_view name) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < name.size(); ++shown) {
    if (shown == SHOWN_NAME_LENGTH) return out += ELLIPSIS;
    const auto c = static_cast<unsigned char>(name[i]);
    // A lead byte alone does not make a sequence: a control byte in a
    // continuation's place must be shown, not copied through.
    const size_t n = utf8SequenceAt(name, i);
    if (n == 0) {
      out += escaped("\\x%02X", c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += picture(c);
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      out += escaped("\\u%04X", static_cast<unsigned char>(name[i + 1]));
      i += 2;
    } else {
      out.append(name.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace sm
