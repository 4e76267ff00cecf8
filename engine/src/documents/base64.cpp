/*
 * Encodes and decodes Base64 with the standard alphabet and '=' padding. Decoding throws
 * DocumentError with the caller's message for a length that is not a multiple of four, a character
 * outside the alphabet, or padding anywhere but the end of the last group.
 */
#include "sheetmetal/documents/base64.hpp"

#include <stdexcept>

#include "sheetmetal/documents/document_error.hpp"

namespace sm::documents {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Three bytes form 24 bits, cut into four 6-bit indexes; missing bytes become '='. Example:
    // the single byte 0x4D gives 19 and 16, so TQ==.
    const unsigned v = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
    out += ALPHABET[v >> 18 & 63];
    out += ALPHABET[v >> 12 & 63];
    out += left > 1 ? ALPHABET[v >> 6 & 63] : '=';
    out += left > 2 ? ALPHABET[v & 63] : '=';
  }
  return out;
}

std::vector<std::uint8_t> base64Decode(const std::string& text, const std::string& message) {
  if (text.size() % 4 != 0) throw DocumentError(message);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding is counted only in the last group; an '=' elsewhere fails sextet.
    const int pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    // An '=' in the third place followed by a character is refused.
    if (pad == 1 && text[i + 2] == '=') throw DocumentError(message);
    int v[4];
    for (int k = 0; k < 4 - pad; ++k)
      if ((v[k] = sextet(text[i + k])) < 0) throw DocumentError(message);
    const unsigned bits = v[0] << 18 | v[1] << 12 | (pad < 2 ? v[2] << 6 : 0) | (pad < 1 ? v[3] : 0);
    out.push_back(bits >> 16 & 255);
    if (pad < 2) out.push_back(bits >> 8 & 255);
    if (pad < 1) out.push_back(bits & 255);
  }
  return out;
}

}  // namespace sm::documents
