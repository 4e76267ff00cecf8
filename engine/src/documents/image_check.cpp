/*
 * Checks image bytes without decoding pixels. jpegMatches walks JPEG marker segments up to the
 * first frame header, compares its size and component count, and requires the data to end with an
 * end-of-image marker. zlibInflatedSize checks a zlib header, then walks the deflate stream
 * through the Bits reader, Huffman tables and Inflater, counting output bytes instead of storing
 * them; it gives nothing for a malformed stream or one whose output would pass the limit.
 */
#include "image_check.hpp"

#include <array>

namespace sm::documents {
namespace {

// ---- JPEG -----------------------------------------------------------------

constexpr std::uint8_t MARKER = 0xFF, SOI = 0xD8, EOI = 0xD9, SOS = 0xDA;

// Start-of-frame markers: C0..CF but C4 (Huffman tables), C8 (reserved) and CC (arithmetic tables).
bool frameMarker(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// ---- inflate (RFC 1951), counting only ------------------------------------------

struct Bits {
  // Bits are read least significant first; after each take fewer than 8 unused bits remain in
  // buffer.
  const std::vector<std::uint8_t>& data;
  std::size_t pos = 2;  // after the zlib header
  unsigned buffer = 0, count = 0;

  // false when the stream ends first
  bool take(unsigned n, unsigned& value) {
    while (count < n) {
      if (pos >= data.size()) return false;
      buffer |= static_cast<unsigned>(data[pos++]) << count;
      count += 8;
    }
    value = buffer & ((1u << n) - 1);
    buffer >>= n;
    count -= n;
    return true;
  }
  // Drops the part-used byte, so a stored block starts on the next byte boundary.
  void align() { buffer = count = 0; }
};

constexpr unsigned MAX_BITS = 15;

// A canonical Huffman code: how many codes of each length and the symbols in code order.
struct Huffman {
  std::array<unsigned short, MAX_BITS + 1> counts{};
  std::array<unsigned short, 288> symbols{};

  bool build(const unsigned char* lengths, unsigned n) {
    counts.fill(0);
    // Zero lengths are counted too, in counts[0], which decode never reads.
    for (unsigned s = 0; s < n; ++s) ++counts[lengths[s]];
    int left = 1;
    for (unsigned len = 1; len <= MAX_BITS; ++len) {
      // left is how many codes of this length are still free; below zero the lengths cannot form a
      // prefix code, while an incomplete code is allowed.
      left = left * 2 - counts[len];
      if (left < 0) return false;  // oversubscribed
    }
    std::array<unsigned short, MAX_BITS + 1> offsets{};
    // offsets[len] is where symbols of that length start, so symbols of equal length keep their
    // order.
    for (unsigned len = 1; len < MAX_BITS; ++len) offsets[len + 1] = offsets[len] + counts[len];
    for (unsigned s = 0; s < n; ++s)
      if (lengths[s] != 0) symbols[offsets[lengths[s]]++] = s;
    return true;
  }

  // -1 when the stream ends or the code is not in the table
  int decode(Bits& in) const {
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= MAX_BITS; ++len) {
      unsigned bit;
      if (!in.take(1, bit)) return -1;
      code |= static_cast<int>(bit);
      const int count = counts[len];
      // Codes of length len run from first to first + count - 1 and map to symbols from index
      // onwards.
      if (code - count < first) return symbols[index + (code - first)];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return -1;
  }
};

constexpr unsigned short LENGTH_BASE[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned char LENGTH_EXTRA[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned short DIST_BASE[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                        33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr unsigned char DIST_EXTRA[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class Inflater {
 public:
  Inflater(const std::vector<std::uint8_t>& data, std::size_t limit) : in_{data}, limit_(limit) {}

  std::optional<std::size_t> run() {
    unsigned last = 0, type = 0;
    do {
      if (!in_.take(1, last) || !in_.take(2, type)) return std::nullopt;
      // Block type 3 is reserved and refused.
      const bool ok = type == 0 ? stored() : type == 1 ? fixed() : type == 2 ? dynamic() : false;
      if (!ok) return std::nullopt;
    } while (!last);
    // The Adler-32 check follows; it needs the bytes, so only its presence is checked.
    if (in_.pos + 4 > in_.data.size()) return std::nullopt;
    // Output size, counted without the bytes themselves.
    return out_;
  }

 private:
  bool produce(std::size_t n) {
    out_ += n;
    return out_ <= limit_;
  }

  bool stored() {
    in_.align();
    if (in_.pos + 4 > in_.data.size()) return false;
    const auto& d = in_.data;
    const unsigned len = d[in_.pos] | d[in_.pos + 1] << 8, nlen = d[in_.pos + 2] | d[in_.pos + 3] << 8;
    in_.pos += 4;
    // LEN must be the ones' complement of NLEN and its bytes present; they are skipped, not read.
    if (len != (~nlen & 0xFFFF) || in_.pos + len > d.size()) return false;
    in_.pos += len;
    return produce(len);
  }

  bool fixed() {
    unsigned char lengths[288 + 30];
    // Fixed code lengths: literals 0-143 take eight bits, 144-255 nine, 256-279 seven and 280-287
    // eight; all 30 distance codes take five.
    for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    for (unsigned s = 0; s < 30; ++s) lengths[288 + s] = 5;
    Huffman lit, dist;
    lit.build(lengths, 288);
    dist.build(lengths + 288, 30);
    return codes(lit, dist);
  }

  bool dynamic() {
    static constexpr unsigned char ORDER[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned nlen, ndist, ncode;
    if (!in_.take(5, nlen) || !in_.take(5, ndist) || !in_.take(4, ncode)) return false;
    nlen += 257;
    ndist += 1;
    // Example: header fields 29, 29 and 15 give 286 literal/length codes, 30 distance codes and 19
    // code-length codes.
    ncode += 4;
    if (nlen > 286 || ndist > 30) return false;
    // Room for 286 literal and 30 distance lengths.
    unsigned char lengths[320] = {};
    for (unsigned i = 0; i < ncode; ++i) {
      unsigned v;
      if (!in_.take(3, v)) return false;
      lengths[ORDER[i]] = static_cast<unsigned char>(v);
    }
    Huffman lencode;
    if (!lencode.build(lengths, 19)) return false;
    for (unsigned i = 0; i < 19; ++i) lengths[i] = 0;
    for (unsigned i = 0; i < nlen + ndist;) {
      const int sym = lencode.decode(in_);
      if (sym < 0) return false;
      if (sym < 16) {
        lengths[i++] = static_cast<unsigned char>(sym);
        continue;
      }
      unsigned repeat, fill = 0;
      if (sym == 16) {
        // Symbol 16 repeats the previous length 3 to 6 times and so needs one; 17 and 18 repeat
        // zero 3 to 10 and 11 to 138 times.
        if (i == 0 || !in_.take(2, repeat)) return false;
        fill = lengths[i - 1];
        repeat += 3;
      } else if (sym == 17) {
        if (!in_.take(3, repeat)) return false;
        repeat += 3;
      } else {
        if (!in_.take(7, repeat)) return false;
        repeat += 11;
      }
      // A repeat may run from literal lengths into distance lengths but not past their end.
      if (i + repeat > nlen + ndist) return false;
      while (repeat--) lengths[i++] = static_cast<unsigned char>(fill);
    }
    if (lengths[256] == 0) return false;  // no end-of-block code
    Huffman lit, dist;
    if (!lit.build(lengths, nlen) || !dist.build(lengths + nlen, ndist)) return false;
    return codes(lit, dist);
  }

  bool codes(const Huffman& lit, const Huffman& dist) {
    for (;;) {
      const int sym = lit.decode(in_);
      if (sym < 0 || sym > 285) return false;
      if (sym < 256) {
        if (!produce(1)) return false;
        continue;
      }
      if (sym == 256) return true;
      unsigned extra, length, distance;
      if (!in_.take(LENGTH_EXTRA[sym - 257], extra)) return false;
      // Example: symbol 265 has base 11 and one extra bit, so a length of 11 or 12.
      length = LENGTH_BASE[sym - 257] + extra;
      const int d = dist.decode(in_);
      if (d < 0 || d > 29 || !in_.take(DIST_EXTRA[d], extra)) return false;
      distance = DIST_BASE[d] + extra;
      // A distance further back than the bytes produced so far has nothing to copy.
      if (distance > out_ || !produce(length)) return false;
    }
  }

  Bits in_;
  std::size_t limit_;
  std::size_t out_ = 0;
};

}  // namespace

bool jpegMatches(const std::vector<std::uint8_t>& d, int width, int height, int components) {
  if (d.size() < 4 || d[0] != MARKER || d[1] != SOI) return false;
  // Each segment is FF, a marker byte, then a big-endian length that counts its own two bytes but
  // not the marker.
  for (std::size_t i = 2; i + 4 <= d.size();) {
    if (d[i] != MARKER) return false;
    const std::uint8_t m = d[i + 1];
    if (m == MARKER) {  // fill byte
      ++i;
      continue;
    }
    if (m == EOI || m == SOS) return false;  // no frame before the scan
    const std::size_t length = d[i + 2] << 8 | d[i + 3];
    if (length < 2 || i + 2 + length > d.size()) return false;
    if (frameMarker(m)) {
      if (length < 8) return false;
      // After the length come the precision at i+4, then height, width and component count; a
      // length of 8 or more keeps these reads in range.
      const int h = d[i + 5] << 8 | d[i + 6], w = d[i + 7] << 8 | d[i + 8], n = d[i + 9];
      return w == width && h == height && n == components && d[d.size() - 2] == MARKER && d.back() == EOI;
    }
    i += 2 + length;
  }
  return false;
}

// Six bytes cover the two-byte header and the four-byte Adler-32 trailer.
std::optional<std::size_t> zlibInflatedSize(const std::vector<std::uint8_t>& data, std::size_t limit) {
  // CMF: deflate with a window of at most 32 KB; FLG: check bits, no preset dictionary.
  if (data.size() < 6 || (data[0] & 0x0F) != 8 || (data[0] >> 4) > 7 || (data[0] << 8 | data[1]) % 31 != 0 ||
      (data[1] & 0x20))
    return std::nullopt;
  return Inflater(data, limit).run();
}

}  // namespace sm::documents
