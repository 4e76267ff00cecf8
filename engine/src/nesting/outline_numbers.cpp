/*
 * Turns a part outline (PackItem) into a flat list of doubles and reads it back, checking each
 * number as it is read, and hashes sheet entities into a 16-digit hex fingerprint.
 * appendOutlineNumbers writes the polygon count, then each polygon's corner count and its X,Y
 * pairs, then area, approx flag, the four box values, overhang and curved flag. outlineFromNumbers
 * reads them in that same order, moving a shared cursor `at` forward. A read past the end, a
 * non-finite value, or a non-integer where an integer belongs raises
 * NestingError(OUTLINE_INVALID).
 */
#include "sheetmetal/nesting/outline_numbers.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "sheetmetal/nesting/nesting_error.hpp"

namespace sm::nesting {
namespace {

// Grid coordinates and counts stay exact as doubles below this.
constexpr double EXACT_LIMIT = 9007199254740992.0;  // 2^53

// Copies the at-th double out of raw bytes with memcpy, so the buffer needs no alignment; the
// cursor moves only when the read succeeds.
double next(const NumbersView& numbers, size_t& at) {
  if (at >= numbers.count) throw NestingError(OUTLINE_INVALID);
  double v;
  std::memcpy(&v, numbers.bytes + sizeof v * at++, sizeof v);
  return v;
}

// Rejects NaN, infinity, fractions and magnitudes of 2^53 or more, where doubles stop holding
// every integer.
double exactInteger(const NumbersView& numbers, size_t& at) {
  const double v = next(numbers, at);
  if (!std::isfinite(v) || std::floor(v) != v || std::fabs(v) >= EXACT_LIMIT)
    throw NestingError(OUTLINE_INVALID);
  return v;
}

// The caller sets the limit from what is left, so a huge bogus count fails here before any resize
// allocates for it.
size_t countBelow(const NumbersView& numbers, size_t& at, size_t limit) {
  const double v = exactInteger(numbers, at);
  if (v < 0 || v > static_cast<double>(limit)) throw NestingError(OUTLINE_INVALID);
  return static_cast<size_t>(v);
}

ClipperLib::cInt gridValue(const NumbersView& numbers, size_t& at) {
  return static_cast<ClipperLib::cInt>(exactInteger(numbers, at));
}

double finite(const NumbersView& numbers, size_t& at) {
  const double v = next(numbers, at);
  if (!std::isfinite(v)) throw NestingError(OUTLINE_INVALID);
  return v;
}

// FNV-1a over 64-bit words, each number as a transfer brings it back (minus
// zero as zero, every non-finite value alike); a word at a time keeps a
// drawing of a million corners to a few milliseconds.
class Fingerprint {
 public:
  // After the FNV step, the xor-shift by 29 folds the product's high bits back into its low ones.
  void add(uint64_t word) {
    hash_ ^= word;
    hash_ *= 1099511628211ull;
    hash_ ^= hash_ >> 29;
  }
  void add(double v) {
    // Minus zero becomes zero; every non-finite value adds the word 0, because no bits are copied
    // for NaN.
    const double kept = !std::isfinite(v) ? NAN : v == 0 ? 0.0 : v;
    uint64_t bits = 0;
    if (!std::isnan(kept)) std::memcpy(&bits, &kept, sizeof bits);
    add(bits);
  }
  void add(const std::string& text) {
    // The length goes first, so "AB"+"C" and "A"+"BC" hash differently.
    add(static_cast<uint64_t>(text.size()));
    for (unsigned char c : text) add(static_cast<uint64_t>(c));
  }
  std::string hex() const {
    static const char* digits = "0123456789abcdef";
    std::string out(16, '0');
    // Nibble i goes to position 15-i, which gives zero-padded, most-significant-first hex.
    for (int i = 0; i < 16; ++i) out[15 - i] = digits[(hash_ >> (4 * i)) & 0xfu];
    return out;
  }

 private:
  uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

void appendOutlineNumbers(const PackItem& item, std::vector<double>& out) {
  out.push_back(static_cast<double>(item.polys.size()));
  for (const auto& poly : item.polys) {
    out.push_back(static_cast<double>(poly.size()));
    for (const auto& p : poly) {
      out.push_back(static_cast<double>(p.X));
      out.push_back(static_cast<double>(p.Y));
    }
  }
  const geometry::GridBox& b = item.box;
  for (double v : {item.area, item.approx ? 1.0 : 0.0, double(b.minX), double(b.minY), double(b.maxX),
                   double(b.maxY), item.overhang, item.curved ? 1.0 : 0.0})
    out.push_back(v);
}

PackItem outlineFromNumbers(const NumbersView& numbers, size_t& at) {
  PackItem item;
  // Each polygon uses at least its own count number, so the total count bounds how many polygons
  // there can be.
  const size_t polys = countBelow(numbers, at, numbers.count);
  item.polys.resize(polys);
  for (auto& poly : item.polys) {
    // Each corner takes two numbers, so at most half of what remains. Example: 11 numbers left
    // gives at most 5 corners.
    const size_t corners = countBelow(numbers, at, (numbers.count - at) / 2);
    poly.resize(corners);
    for (auto& p : poly) {
      p.X = gridValue(numbers, at);
      p.Y = gridValue(numbers, at);
    }
  }
  item.area = finite(numbers, at);
  // Any nonzero integer reads as true, although the writer only emits 0 or 1.
  item.approx = exactInteger(numbers, at) != 0;
  // A braced list evaluates left to right, so the four reads fill minX, minY, maxX, maxY in the
  // order they were written.
  item.box = {gridValue(numbers, at), gridValue(numbers, at), gridValue(numbers, at), gridValue(numbers, at)};
  item.overhang = finite(numbers, at);
  item.curved = exactInteger(numbers, at) != 0;
  return item;
}

// Entities are hashed in order, so reordering them changes the result. Each list's size comes
// before its items, so values cannot shift between the points and bulges lists unnoticed.
std::string entitiesFingerprint(const std::vector<sheet::SheetEntity>& entities) {
  Fingerprint f;
  f.add(static_cast<uint64_t>(entities.size()));
  for (const auto& e : entities) {
    f.add(e.type);
    f.add(e.layer);
    // the flags a transfer keeps: clockwise for arcs, closed for polylines
    f.add(static_cast<uint64_t>((e.type == "ARC" && e.clockwise ? 1 : 0) |
                                (e.type == "POLYLINE" && e.closed ? 2 : 0)));
    // These five fields are hashed for every entity type, including types that do not use them.
    for (double v : {e.x, e.y, e.r, e.a0, e.a1}) f.add(v);
    f.add(static_cast<uint64_t>(e.points.size()));
    for (const auto& p : e.points) {
      f.add(p.x);
      f.add(p.y);
    }
    f.add(static_cast<uint64_t>(e.bulges.size()));
    for (double b : e.bulges) f.add(std::isfinite(b) ? b : 0.0);
  }
  return f.hex();
}

}  // namespace sm::nesting
