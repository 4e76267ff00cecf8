// A unit switch keeps every physical size: the same component run in
// centimetres and, after converting its values, in millimetres shows the
// same key rows (lengths ten times larger, everything else unchanged).
#include <cstdlib>
#include <regex>

#include "run_helpers.hpp"
#include "sheetmetal/catalogue/units.hpp"

namespace sm::catalogue::testing {
namespace {

// Pulls every signed decimal out of a row's text in order, so "300 × 65.46" gives two numbers.
// Exponents and grouped digits are not recognised as single numbers.
std::vector<double> numbersIn(const std::string& text) {
  static const std::regex number("-?[0-9]+(\\.[0-9]+)?");
  std::vector<double> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::strtod(it->str().c_str(), nullptr));
  return out;
}

// Runs the page in centimetres and again with converted values in millimetres. It then compares
// key rows position by position: labels must match, and the numbers in column 2 must match
// pairwise.
void expectSameSizes(const std::string& k, const Vals& cmVals) {
  const Json cm = runJson(k, cmVals, UNIT_CM);
  const Json mm = runJson(k, convertUnit(cmVals, UNIT_CM, UNIT_MM), UNIT_MM);
  ASSERT_EQ(errTitle(cm), "") << k;
  ASSERT_EQ(cm["key"].size(), mm["key"].size()) << k;
  for (size_t i = 0; i < cm["key"].size(); ++i) {
    const Json& a = cm["key"][i];
    const Json& b = mm["key"][i];
    EXPECT_EQ(a[0], b[0]) << k;
    // A key row with fewer than five columns is treated as a length, so its centimetre number is
    // scaled by 10. Other rows must stay the same, within display rounding.
    const bool length = a.size() < 5;
    const auto x = numbersIn(a[2]), y = numbersIn(b[2]);
    ASSERT_EQ(x.size(), y.size()) << k << " " << a[0];
    for (size_t j = 0; j < x.size(); ++j)
      EXPECT_NEAR(length ? x[j] * 10 : x[j], y[j], length ? 0.06 : 0.051) << k << " " << a[0] << " " << a[2];
  }
  // Converting to millimetres and back must neither drop nor add value ids.
  EXPECT_EQ(convertUnit(convertUnit(cmVals, UNIT_CM, UNIT_MM), UNIT_MM, UNIT_CM).size(),
            convertUnit(cmVals, UNIT_CM, UNIT_MM).size());
}

// Covers each listed page and mode once, including an s2 circle set 30 past its near side.
TEST(CatalogueUnitSwitch, EveryPageKeepsItsSizes) {
  const std::vector<std::pair<std::string, Vals>> cases = {{"t1", {}},
                                                           {"t1", {{"t1_mode", "ecc"}}},
                                                           {"t2", {}},
                                                           {"t3", {}},
                                                           {"t3", {{"t3_view", "平面椭圆孔"}}},
                                                           {"r1", {{"r1_mode", "two"}}},
                                                           {"r1", {{"r1_mode", "obl"}}},
                                                           {"r2", {{"r2_e", "2"}}},
                                                           {"r3", {}},
                                                           {"r5", {{"r5_cs", "300，300 400"}}},
                                                           {"r7", {}},
                                                           {"s1", {}},
                                                           {"s2", {{"s2_e", "-30"}}}};
  for (const auto& [k, vals] : cases) expectSameSizes(k, vals);
}

// Typed texts must come back character for character, including mixed comma styles. The round trip
// also holds a t1e_Cm entry that was never typed, with its own text.
TEST(CatalogueUnitSwitch, RoundTripRestoresTheTexts) {
  const Vals typed = {{"t1_Cm", "451.5"}, {"r5_cs", "100, 200，700"}, {"s1_ma", "12"}, {"r1_parts", "2"}};
  const Vals back = convertUnit(convertUnit(typed, UNIT_CM, UNIT_MM), UNIT_MM, UNIT_CM);
  for (const auto& [id, v] : typed) EXPECT_EQ(back.at(id), v) << id;
  EXPECT_EQ(back.at("t1e_Cm"), "1509.5");
}

}  // namespace
}  // namespace sm::catalogue::testing
