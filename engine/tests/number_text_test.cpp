/*
 * Checks the engine's number-to-text routines against ECMAScript formatting. numberText must give
 * shortest round-trip text with the JavaScript exponent thresholds, and toFixed must give
 * fixed-point text. toFixed is also compared digit for digit with toFixedByExpansion, as the
 * reference, over hand-picked edge values and a million seeded random doubles. Digit counts
 * outside 0..100 must throw UserError. jsRound must round halves toward positive infinity and keep
 * the sign of zero.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "sheetmetal/number_text.hpp"
#include "sheetmetal/user_error.hpp"

namespace {

// Pairs an input with the exact text numberText must return for it.
struct TextCase {
  double x;
  const char* text;
};

TEST(NumberText, MatchesEcmaScriptToString) {
  // The cases straddle the JavaScript switch points: 1e20 prints all 21 digits but 1e21 turns
  // exponential, and 0.000001 stays plain while 1e-7 turns exponential. Negative zero prints as
  // "0", and 0.1 + 0.2 shows all 17 significant digits it needs.
  const TextCase cases[] = {
      {0.0, "0"}, {-0.0, "0"}, {1, "1"}, {-1.5, "-1.5"}, {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"}, {1e20, "100000000000000000000"}, {123456.789, "123456.789"}, {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"}, {0.000001, "0.000001"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.5, "0.5"}, {100, "100"}, {2.5e-5, "0.000025"}, {-1234.5678e30, "-1.2345678e+33"},
  };
  for (const auto& c : cases) EXPECT_EQ(sm::numberText(c.x), c.text) << c.x;
  EXPECT_EQ(sm::numberText(std::nan("")), "NaN");
  EXPECT_EQ(sm::numberText(-std::numeric_limits<double>::infinity()), "-Infinity");
}

// One toFixed input: the value, the digits after the point, and the expected text.
struct FixedCase {
  double x;
  int digits;
  const char* text;
};

TEST(NumberText, ToFixedRoundsHalvesAwayFromZero) {
  // Ties go away from zero only when the stored double really is a half. 2.25 and 0.125 are exact,
  // so they round up. 1.005 and 9.995 are stored just below the half, so they give "1.00" and
  // "9.99". -0.001 keeps its minus sign as "-0.00", but -0.0 prints "0.00". 1e21 falls back to
  // exponent text.
  const FixedCase cases[] = {
      {2.25, 1, "2.3"}, {0.125, 2, "0.13"}, {1.005, 2, "1.00"}, {-2.5, 0, "-3"}, {2.5, 0, "3"},
      {-0.001, 2, "-0.00"}, {-0.0, 2, "0.00"}, {9.995, 2, "9.99"}, {9.9951, 2, "10.00"}, {1e21, 2, "1e+21"},
      {123.456, 0, "123"}, {0.000001, 7, "0.0000010"},
  };
  for (const auto& c : cases) EXPECT_EQ(sm::toFixed(c.x, c.digits), c.text) << c.x << " " << c.digits;
}

// Copies the bits through memcpy so any 64-bit pattern becomes a double without type-punning
// through pointers.
double fromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Values where a fast fixed-point writer slips: halves at every place, the
// first and last ulp around them, powers of two, subnormals, the 2^53 and
// 1e21 borders, and what the product's own precisions (0..6) see most.
std::vector<double> fixedEdgeValues() {
  std::vector<double> out = {0.0,
                             -0.0,
                             0.5,
                             -0.5,
                             1.5,
                             2.5,
                             2.25,
                             0.125,
                             1.005,
                             9.995,
                             9.9951,
                             0.045,
                             1.45,
                             8.345,
                             10.235,
                             0.49999999999999994,
                             4503599627370495.5,
                             4503599627370496.0,
                             9007199254740991.0,
                             9007199254740992.0,
                             9007199254740994.0,
                             1e20,
                             999999999999999868928.0,
                             5e-324,
                             2.2250738585072014e-308,
                             1e-7,
                             1.5e-7,
                             0.1 + 0.2,
                             123456.789,
                             1 / 3.0};
  // Builds a half at each decimal place: tie = (whole*10+5)/10^(places+1). For example, whole 12
  // at places 1 gives 125/100 = 1.25. Each tie is added with its neighbours one ulp below and
  // above, and with its negation.
  for (int places = 0; places <= 8; ++places)
    for (int whole : {0, 1, 7, 12, 99, 1234, 99999}) {
      const double tie = (whole * 10 + 5) / std::pow(10.0, places + 1);
      out.insert(out.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e300), -tie});
    }
  // Adds the smallest subnormal and its successor, the smallest normal, and 2^-500. Every power
  // from 2^-80 to 2^70 follows, each with both one-ulp neighbours. nextafter(2^-1074, 0) is zero
  // itself.
  std::vector<int> powers = {-1074, -1073, -1022, -500};
  for (int k = -80; k <= 70; ++k) powers.push_back(k);
  for (int k : powers) {
    const double p = std::ldexp(1.0, k);
    out.insert(out.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 1e300)});
  }
  return out;
}

TEST(NumberText, ToFixedFastPathWritesTheExactExpansionsText) {
  const auto edges = fixedEdgeValues();
  // Every edge value is tried at 0..20 digits. ASSERT stops at the first disagreement, so the
  // message names a single failing value.
  for (double x : edges)
    for (int digits = 0; digits <= 20; ++digits)
      ASSERT_EQ(sm::toFixed(x, digits), sm::toFixedByExpansion(x, digits)) << x << " " << digits;
}

TEST(NumberText, ToFixedFastPathAgreesOnAMillionRandomValues) {
  // The fixed seed makes every run draw the same sequence.
  std::mt19937_64 next(0x5eed26);
  // Some raw bit patterns (every exponent), a quarter any significand between
  // 2^-73 and 2^17, the rest millimetre-like decimals.
  for (int i = 0; i < 1000000; ++i) {
    // One draw in sixteen is a raw bit pattern. Three take a 53-bit integer (next() >> 11) scaled
    // by 2^k, with k from -73 to 16. The rest are integers in ±10,000,000 divided by 10^0..10^6.
    const uint64_t kind = next() % 16;
    const double x = kind == 0 ? fromBits(next())
                     : kind < 4
                         ? std::ldexp(static_cast<double>(next() >> 11), static_cast<int>(next() % 90) - 73)
                         : static_cast<double>(static_cast<int64_t>(next() % 20000001) - 10000000) /
                               std::pow(10.0, static_cast<double>(next() % 7));
    // Raw bit patterns can be NaN or infinite; those draws are skipped.
    if (!std::isfinite(x)) continue;
    const int digits = static_cast<int>(next() % 8);
    ASSERT_EQ(sm::toFixed(x, digits), sm::toFixedByExpansion(x, digits)) << x << " " << digits;
  }
}

TEST(NumberText, ToFixedRefusesDigitsOutsideZeroToHundred) {
  // "0." followed by 100 digits makes 102 characters, so 100 digits is still accepted. The
  // throwing cases start just past each end of the range.
  EXPECT_EQ(sm::toFixed(0.5, 100).size(), 102u);
  for (int digits : {-1, 101, 5000}) EXPECT_THROW(sm::toFixed(1.25, digits), sm::UserError) << digits;
}

TEST(NumberText, JsRoundGoesUpOnHalves) {
  // -2.5 goes to -2 and -0.5 to -0.0. 0.49999999999999994 must give 0; adding 0.5 to it in double
  // arithmetic would round to 1.0. 2^52 - 0.5 rounds up to 2^52.
  const double cases[][2] = {{2.5, 3}, {-2.5, -2}, {0.49999999999999994, 0}, {-0.5, -0.0}, {1.5, 2}, {-1.5, -1},
                             {4503599627370495.5, 4503599627370496}, {-7.7, -8}};
  for (const auto& c : cases) EXPECT_EQ(sm::jsRound(c[0]), c[1]) << c[0];
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the negative zero from -0.4 is checked through its
  // sign bit.
  EXPECT_TRUE(std::signbit(sm::jsRound(-0.4)));
}

}  // namespace
