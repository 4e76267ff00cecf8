#include "sheetmetal/utf8_text.hpp"

#include <cstdint>
#include <cstring>

namespace sm {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Where the next byte at or after i that is not ASCII may be: eight bytes a
// step, since a drawing is almost all ASCII.
size_t pastAscii(std::string_view s, size_t i) {
  for (uint64_t word; i + sizeof word <= s.size(); i += sizeof word) {
    std::memcpy(&word, s.data() + i, sizeof word);
    if (word & HIGH_BITS) break;
  }
  return i;
}

}  // namespace

size_t utf8SequenceAt(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  const auto second = static_cast<unsigned char>(s[i + 1]);
  if (second < lo || second > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (!continuation(static_cast<unsigned char>(s[i + k]))) return 0;
  return n;
}

bool isUtf8(std::string_view s) {
  for (size_t i = pastAscii(s, 0); i < s.size(); i = pastAscii(s, i)) {
    const size_t n = utf8SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace sm
