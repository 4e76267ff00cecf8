// Numbers in JSON answers are written by a short path for plain decimals and
// by the library otherwise: every double must come out as the library's
// own to_chars writes it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "sheetmetal/json_text.hpp"

namespace {

// Reference output: non-finite values become null, and finite ones come from the library's
// internal to_chars, writing into a 64-byte buffer.
std::string library(double v) {
  if (!std::isfinite(v)) return "null";
  std::array<char, 64> buf;
  const char* end = nlohmann::detail::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string(static_cast<const char*>(buf.data()), end);
}

// The string starts with one character so appendJsonNumber writes after existing text; substr(1)
// then leaves only the number.
std::string ours(double v) {
  std::string out = "[";
  sm::appendJsonNumber(out, v);
  return out.substr(1);
}

TEST(JsonNumber, EdgeValuesAsTheLibraryWritesThem) {
  // The values cover signed zero, sums that round, numbers near 1e15, 2^53 + 1 (which a double
  // cannot hold exactly), the switch to exponent form near 1e21, tiny exponents, the smallest
  // subnormal and normal values, the largest double, decimals whose nearest double lies just off a
  // halfway point, the neighbours of 0.1 and 1024, and the non-finite values.
  const double cases[] = {0.0,
                          -0.0,
                          1,
                          -1,
                          0.1,
                          0.2,
                          0.1 + 0.2,
                          0.3,
                          1e-8,
                          1.5e-8,
                          9.99999999e-9,
                          1e-7,
                          123456.789,
                          -123456.789,
                          1e15,
                          999999999999999.0,
                          99999999999999.9,
                          1e15 - 0.5,
                          9007199254740993.0,
                          1e21,
                          1e22,
                          1e-5,
                          0.0001,
                          0.00001,
                          5e-324,
                          2.2250738585072014e-308,
                          std::numeric_limits<double>::max(),
                          0.5,
                          0.25,
                          0.125,
                          1024,
                          4096.5,
                          2.0 / 3,
                          1.0 / 3,
                          100,
                          1500,
                          1e14,
                          12345678.12345678,
                          0.30000000000000004,
                          4.35,
                          2.675,
                          1.005,
                          std::nextafter(0.1, 1.0),
                          std::nextafter(0.1, 0.0),
                          std::nextafter(1024.0, 0.0),
                          NAN,
                          INFINITY,
                          -INFINITY};
  // The library's text is streamed on failure, so a mismatch shows both forms.
  for (double v : cases) EXPECT_EQ(ours(v), library(v)) << library(v);
}

// Decimals as drawings hold them: up to 15 digits and up to 10 places,
// read from their text, and their neighbours a few ulps away.
TEST(JsonNumber, RandomDecimalsAsTheLibraryWritesThem) {
  std::mt19937_64 rng(26);
  int wrong = 0;
  for (int i = 0; i < 2000000 && wrong < 10; ++i) {
    // digits is 1 to 15 and places is 0 to 10, matching the range named above.
    const int digits = 1 + static_cast<int>(rng() % 15), places = static_cast<int>(rng() % 11);
    uint64_t m = rng() % 1000000000000000ULL;
    // Dividing once for each digit short of 15 trims m to at most digits digits; digits 3, for
    // example, divides 12 times.
    for (int k = digits; k < 15; ++k) m /= 10;
    char text[48];
    // The text gives a mantissa scaled by an exponent; "-12345.0e-3", for example, reads as
    // -12.345.
    std::snprintf(text, sizeof text, "%s%llu.0e-%d", rng() % 2 ? "-" : "", static_cast<unsigned long long>(m),
                  places);
    double v = std::strtod(text, nullptr);
    // Every fourth value is moved one ulp up or down, so doubles that are not the nearest to any
    // short decimal are tested too.
    if (i % 4 == 3) v = std::nextafter(v, rng() % 2 ? INFINITY : -INFINITY);
    // The loop stops after ten failures to keep the output readable.
    if (ours(v) != library(v)) ++wrong, ADD_FAILURE() << text << ": " << ours(v) << " against " << library(v);
  }
}

TEST(JsonNumber, RandomBitPatternsAsTheLibraryWritesThem) {
  std::mt19937_64 rng(62);
  int wrong = 0;
  // Raw 64-bit patterns cover every sign, exponent and payload, including NaNs, infinities and
  // subnormals.
  for (int i = 0; i < 1000000 && wrong < 10; ++i) {
    const uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (ours(v) != library(v)) ++wrong, ADD_FAILURE() << library(v) << ": " << ours(v);
  }
}

}  // namespace
