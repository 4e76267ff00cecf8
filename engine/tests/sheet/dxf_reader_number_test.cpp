// The value grammar of DXF groups, checked against the C library's reading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "sheet/dxf_number.hpp"

namespace {

using sm::sheet::dxf::readDxfNumber;

TEST(DxfNumber, Grammar) {
  const std::pair<const char*, double> accepted[] = {
      {"0", 0},      {"-0", -0.0}, {"+2", 2},     {"1.5", 1.5},    {".5", 0.5},        {"5.", 5},
      {"-.5", -0.5}, {"+5.", 5},   {"1e3", 1000}, {"1E-3", 0.001}, {"1.e2", 100},      {".5e1", 5},
      {"2e+2", 200}, {"007", 7},   {"1e-400", 0}, {"0.1", 0.1},    {"-1e308", -1e308},
  };
  for (const auto& [text, value] : accepted) {
    const auto v = readDxfNumber(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(*v, value) << text;
    EXPECT_EQ(std::signbit(*v), std::signbit(value)) << text;
  }
  for (const char* text : {"",
                           ".",
                           "-",
                           "+",
                           "e5",
                           ".e5",
                           "1e",
                           "1e+",
                           "--1",
                           "+-1",
                           "1..2",
                           "1.2.3",
                           "0x10",
                           "0X1p3",
                           "inf",
                           "-Infinity",
                           "nan",
                           "NaN",
                           "1 2",
                           "1,5",
                           "1_000",
                           "1e999",
                           "-1e309",
                           "1d3",
                           "1f",
                           "\xD9\xA1" /* Arabic one */,
                           "\xEF\xBC\x91" /* fullwidth one */,
                           "5mm"})
    EXPECT_FALSE(readDxfNumber(text)) << text;
}

// Random decimal texts read exactly as strtod reads them, including long
// mantissas near halfway points and exponents at the edges of the range.
TEST(DxfNumber, ReadsAsStrtod) {
  std::mt19937_64 rng(20261213);
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = (rng() % 2 ? "-" : "") + digits(1 + rng() % 20);
    if (rng() % 2) text += "." + digits(rng() % 40);
    if (rng() % 2) text += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
    const double expected = std::strtod(text.c_str(), nullptr);
    const auto v = readDxfNumber(text);
    if (!std::isfinite(expected)) {
      EXPECT_FALSE(v) << text;
      continue;
    }
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(*v, expected) << text;
  }
  // 800 digits exactly at the halfway point between two doubles.
  const std::string halfway = "9007199254740993." + std::string(784, '0');
  EXPECT_EQ(*readDxfNumber(halfway), std::strtod(halfway.c_str(), nullptr));
  const std::string justAbove = "9007199254740993." + std::string(783, '0') + "1";
  EXPECT_EQ(*readDxfNumber(halfway), 9007199254740992.0);
  EXPECT_EQ(*readDxfNumber(justAbove), 9007199254740994.0);
  EXPECT_EQ(*readDxfNumber(justAbove), std::strtod(justAbove.c_str(), nullptr));
}

}  // namespace
