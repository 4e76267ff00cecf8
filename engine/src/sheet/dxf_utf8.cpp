// Strict UTF-8, as a fatal decoder takes it: no overlong forms, no
// surrogates, nothing beyond U+10FFFF, no cut-off sequence.
#include "sheet/dxf_utf8.hpp"

#include "sheetmetal/sheet/dxf_reader.hpp"

namespace sm::sheet {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid sequence at s[i], 0 when it is not one.
size_t sequenceAt(std::string_view s, size_t i) {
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

}  // namespace

std::string dxfEncodingMismatch(std::string_view codePage) {
  return "DXF 文本编码与 " + std::string(codePage) + " 不符；请核对来源并重新导出";
}

bool validUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t n = sequenceAt(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string_view requireDxfUtf8(std::string_view bytes, std::string_view codePage) {
  if (!validUtf8(bytes)) throw GeometryError(dxfEncodingMismatch(codePage));
  return bytes;
}

}  // namespace sm::sheet
