#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "sheetmetal/number_text.hpp"

namespace {

struct TextCase {
  double x;
  const char* text;
};

TEST(NumberText, MatchesEcmaScriptToString) {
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

struct FixedCase {
  double x;
  int digits;
  const char* text;
};

TEST(NumberText, ToFixedRoundsHalvesAwayFromZero) {
  const FixedCase cases[] = {
      {2.25, 1, "2.3"}, {0.125, 2, "0.13"}, {1.005, 2, "1.00"}, {-2.5, 0, "-3"}, {2.5, 0, "3"},
      {-0.001, 2, "-0.00"}, {-0.0, 2, "0.00"}, {9.995, 2, "9.99"}, {9.9951, 2, "10.00"}, {1e21, 2, "1e+21"},
      {123.456, 0, "123"}, {0.000001, 7, "0.0000010"},
  };
  for (const auto& c : cases) EXPECT_EQ(sm::toFixed(c.x, c.digits), c.text) << c.x << " " << c.digits;
}

TEST(NumberText, ToFixedRefusesDigitsOutsideZeroToHundred) {
  EXPECT_EQ(sm::toFixed(0.5, 100).size(), 102u);
  for (int digits : {-1, 101, 5000}) EXPECT_THROW(sm::toFixed(1.25, digits), std::range_error) << digits;
}

TEST(NumberText, JsRoundGoesUpOnHalves) {
  const double cases[][2] = {{2.5, 3}, {-2.5, -2}, {0.49999999999999994, 0}, {-0.5, -0.0}, {1.5, 2}, {-1.5, -1},
                             {4503599627370495.5, 4503599627370496}, {-7.7, -8}};
  for (const auto& c : cases) EXPECT_EQ(sm::jsRound(c[0]), c[1]) << c[0];
  EXPECT_TRUE(std::signbit(sm::jsRound(-0.4)));
}

}  // namespace
