// Field machinery: number reading, display rules, measures, validity,
// unit conversion and the values kept with records.
#include <gtest/gtest.h>

#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/catalogue/units.hpp"

namespace sm::catalogue {
namespace {

// parseNumber trims outer blanks and then accepts one decimal number: an optional sign, digits
// with an optional leading or trailing point, and an optional exponent. Hex, named infinities, an
// exponent with no digits, a lone point, inner blanks and trailing letters all give nullopt, and
// so does 1e999, which overflows rather than being clamped.
TEST(CatalogueValues, ParseNumberAcceptsDecimalTextOnly) {
  struct Case {
    const char* text;
    std::optional<double> want;
  };
  const Case cases[] = {{"2.50", 2.5},
                        {" 7 ", 7},
                        {"1e3", 1000},
                        {".5", 0.5},
                        {"5.", 5},
                        {"-0.25", -0.25},
                        {"+4", 4},
                        {"\xE3\x80\x80"
                         "3",
                         3},
                        {"", std::nullopt},
                        {"  ", std::nullopt},
                        {"abc", std::nullopt},
                        {"0x1A", std::nullopt},
                        {"Infinity", std::nullopt},
                        {"1e", std::nullopt},
                        {"1e999", std::nullopt},
                        {".", std::nullopt},
                        {"3 4", std::nullopt},
                        {"12abc", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.want) << c.text;
}

// val falls back to its default when the text is empty or not a number. raw returns the stored
// text even when it is empty, and uses the default only for an absent id.
TEST(CatalogueValues, AccessorsFollowThePageRules) {
  Request rq{{{"a", ""}, {"b", "abc"}, {"c", "2.50"}, {"n", "3.5"}, {"m", ""}}, UNIT_CM, "MANUAL"};
  EXPECT_EQ(rq.val("a", 5), 5);
  EXPECT_EQ(rq.val("b", 5), 5);
  EXPECT_EQ(rq.val("c", 5), 2.5);
  EXPECT_EQ(rq.raw("a", "5"), "");
  EXPECT_EQ(rq.raw("missing", "5"), "5");
  // cnt is stricter than val: 3.5 and abc both throw CountError instead of rounding or falling
  // back, yet empty text still yields the default 4.
  EXPECT_THROW(rq.cnt("n", 4), CountError);
  EXPECT_THROW(rq.cnt("b", 4), CountError);
  EXPECT_EQ(rq.cnt("m", 4), 4);
  EXPECT_EQ(rq.sv("m", "原图"), "原图");
}

// Request::fmt takes its decimals from the unit: two for centimetres, one for millimetres. The
// free fmt rounds exact halves away from zero (2.25 gives 2.3, -2.25 gives -2.3), prints NaN as a
// dash and switches to exponent text at 1e21.
TEST(CatalogueValues, FmtIsToFixedWithoutNegativeZero) {
  Request cm{{}, UNIT_CM, "MANUAL"}, mm{{}, UNIT_MM, "MANUAL"};
  // -0.001 rounds to zero and is printed without a minus sign.
  EXPECT_EQ(cm.fmt(-0.001), "0.00");
  EXPECT_EQ(cm.fmt(2), "2.00");
  EXPECT_EQ(mm.fmt(2), "2.0");
  EXPECT_EQ(fmt(3.14159, 3), "3.142");
  EXPECT_EQ(fmt(2.25, 1), "2.3");
  EXPECT_EQ(fmt(0.125, 2), "0.13");
  EXPECT_EQ(fmt(-2.25, 1), "-2.3");
  EXPECT_EQ(fmt(NAN, 2), "—");
  EXPECT_EQ(fmt(1e21, 2), "1e+21");
}

// Builds a FieldSpec with numeric default 1, which is enough for the classifiers below.
FieldSpec field(const char* id, const char* label, const char* hint = "") { return {id, label, hint, 1, ""}; }

// fieldMeasure reads the label and hint as well as the id: the same id e1_12_cd is a count or an
// angle depending on its label. measureHint gives the unit for lengths, a degree sign for angles
// and nothing for ratios or choices.
TEST(CatalogueFields, MeasureAndLengthRules) {
  struct Case {
    FieldSpec f;
    const char* measure;
    bool length;
    const char* cmHint;
  };
  const Case cases[] = {
      {field("v1_B", "角豁口长"), "length", true, "cm"},
      {field("v4_B", "角豁口长"), "length", true, "cm"},
      {field("e2_12_cut", "改页数", "每半页统一截短"), "length", true, "cm"},
      {field("e1_12_f", "防胀系数"), "ratio", false, ""},
      {field("e1_12_cd", "旋转"), "count", false, "整数"},
      {field("e1_12_cd", "旋转度数"), "angle", false, "°"},
      {field("h1_15_sf", "加长只加前几段", "0 = 全加"), "count", false, "整数"},
      {field("r3_c", "分节：第一段斜长", "从小头起"), "length", true, "cm"},
      {field("t3_H", "斜最长度", "最长与最短母线之差"), "length", true, "cm"},
      {field("s1_ma", "分份线豁口角", "度"), "angle", false, "°"},
      {field("t1_n", "份数", "sel:12,16,24"), "choice", false, ""},
      {field("t1e_n", "份数", "sel:12,16,24"), "choice", false, ""},
      {field("e2_80_Ps", "本套边加心页数"), "count", false, "整数"},
      {field("r1_parts", "圆周分片（份数）"), "count", false, "整数"},
      {field("r5_pick", "查看第几带"), "count", false, "整数"},
      {field("h2_by", "算法", "sel:周长,直径"), "choice", true, ""},
      {field("t1_mode", "形式"), "count", false, "整数"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(measureName(fieldMeasure(c.f)), c.measure) << c.f.id << " " << c.f.label;
    // isLengthField sees only the id, so it can disagree with fieldMeasure: h2_by is a choice, yet
    // its id counts as a length.
    EXPECT_EQ(isLengthField(c.f.id), c.length) << c.f.id;
    EXPECT_EQ(measureHint(c.f, UNIT_CM), c.cmHint) << c.f.id;
  }
  EXPECT_EQ(measureHint(field("v1_B", "角豁口长"), UNIT_MM), "mm");
  EXPECT_FALSE(isLengthField("e1_24_hearts"));
  EXPECT_TRUE(isLengthField("e1_24_C"));
}

// inputIssue reports the first field in list order whose typed text is empty, blank or not a
// number, and absent ids pass. The last case passes with a bad choice, a bad txt field and an
// empty v7_A, so those are not judged like t1_Cm.
TEST(CatalogueFields, ProblemsNameTheFirstBadFieldInListOrder) {
  const Fields fields = {field("t1_Cm", "主管周长"),
                         field("t1_Cb", "支管周长"),
                         field("t1_n", "份数", "sel:12,16,24"),
                         {"r5_cs", "各带斜长", "", "", "txt"},
                         field("v7_A", "边 A")};
  struct Case {
    Vals vals;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"t1_Cm", "1e3"}, {"t1_Cb", " 7 "}}, std::nullopt},
      {{{"t1_Cm", ""}}, "t1_Cm"},
      {{{"t1_Cm", "  "}}, "t1_Cm"},
      {{{"t1_Cm", "abc"}, {"t1_Cb", "x"}}, "t1_Cm"},
      {{{"t1_Cb", "x"}}, "t1_Cb"},
      {{{"t1_n", "x"}, {"r5_cs", "x"}, {"v7_A", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto issue = inputIssue(fields, c.vals);
    ASSERT_EQ(issue.has_value(), c.id.has_value());
    if (issue) EXPECT_EQ(issue->id, *c.id);
  }
  EXPECT_EQ(inputIssue(fields, {{"t1_Cm", ""}})->message, "主管周长需要填写有效数字");
}

// With nothing stored, cm to mm writes each numeric length default out times ten, so t1_Cm's 450
// becomes 4500. Choices like t1_n and text fields like r5_cs stay absent, and equal units leave
// text as typed.
TEST(CatalogueUnits, ConvertingMakesDefaultsExplicitAndRoundTrips) {
  Vals mm = convertUnit({}, UNIT_CM, UNIT_MM);
  EXPECT_EQ(mm.at("t1_Cm"), "4500");
  EXPECT_EQ(mm.count("t1_n"), 0u);
  EXPECT_EQ(mm.at("t1_lap"), "25");
  EXPECT_EQ(mm.at("r5_Cb"), "16480");
  EXPECT_EQ(mm.count("r5_cs"), 0u);
  Vals back = convertUnit(mm, UNIT_MM, UNIT_CM);
  EXPECT_EQ(back.at("t1_Cm"), "450");
  EXPECT_EQ(back.at("t1_lap"), "2.5");
  EXPECT_EQ(back.at("s2_C"), "628.32");
  EXPECT_EQ(convertUnit({{"t1_Cm", "3"}}, UNIT_CM, UNIT_CM).at("t1_Cm"), "3");
}

// Single numbers scale by ten at about seven significant digits, so 0.12345674 becomes 1.234567.
// Non-numbers, empty text, choices and counts stay as typed. In r5_cs each number is scaled in
// place and written plainly (.5 to 5, +2 to 20), and its separators and blanks are kept.
TEST(CatalogueUnits, StoredValuesConvert) {
  struct Case {
    const char* id;
    const char* cm;
    const char* mm;
  };
  const Case cases[] = {
      {"t1_Cm", "0.1234567", "1.234567"},
      {"t1_Cm", "0.12345674", "1.234567"},
      {"t1_Cm", "abc", "abc"},
      {"t1_Cm", "", ""},
      {"t1e_n", "16", "16"},
      {"e2_80_Ps", "3", "3"},
      {"v1_B", "4.1", "41"},
      {"v1_meas", "abc", "abc"},
      {"r5_cs", "100, 200，300", "1000, 2000，3000"},
      {"r5_cs", ".5,1e3 +2", "5,10000 20"},
      {"r5_cs",
       " 1.5\xE3\x80\x80"
       "2 ",
       " 15\xE3\x80\x80"
       "20 "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(convertUnit({{c.id, c.cm}}, UNIT_CM, UNIT_MM).at(c.id), c.mm) << c.id << c.cm;
  EXPECT_EQ(convertUnit({{"r5_cs", "1000, 2000，3000"}}, UNIT_MM, UNIT_CM).at("r5_cs"), "100, 200，300");
  EXPECT_EQ(convertUnit({{"r5_cs", "5"}}, UNIT_MM, UNIT_CM).at("r5_cs"), "0.5");
}

// Huge lengths must never turn into the text "Infinity", which no field
// accepts back: the typed value would be lost.
TEST(CatalogueUnits, HugeLengthsStayFiniteText) {
  const std::string toMm = convertUnit({{"t1_Cm", "1e303"}}, UNIT_CM, UNIT_MM).at("t1_Cm");
  ASSERT_TRUE(parseNumber(toMm)) << toMm;
  EXPECT_DOUBLE_EQ(*parseNumber(toMm), 1e304);
  const std::string toCm = convertUnit({{"t1_Cm", "1.5e308"}}, UNIT_MM, UNIT_CM).at("t1_Cm");
  ASSERT_TRUE(parseNumber(toCm)) << toCm;
  EXPECT_DOUBLE_EQ(*parseNumber(toCm), 1.5e307);
  // 1.5e308 times ten exceeds the largest double, so the text stays as typed instead of becoming
  // infinite; the list case judges each entry separately.
  EXPECT_EQ(convertUnit({{"t1_Cm", "1.5e308"}}, UNIT_CM, UNIT_MM).at("t1_Cm"), "1.5e308");
  EXPECT_EQ(convertUnit({{"r5_cs", "1e303, 1.5e308"}}, UNIT_CM, UNIT_MM).at("r5_cs"), "1e+304, 1.5e308");
}

// valsOf keeps t1's own fields, including the empty one and the t1e_ id, but drops t1_zz, so
// sharing the prefix is not enough.
TEST(CatalogueRecords, ValsOfKeepsOnlyTheComponentsOwnValues) {
  const Vals vals = {{"t1_mode", "ecc"}, {"t1_Cm", ""},  {"t1e_e", "9"},
                     {"t1_L", "3"},      {"r1_Cb", "1"}, {"t1_zz", "1"}};
  const Vals own = valsOf("t1", vals, UNIT_CM);
  EXPECT_EQ(own, (Vals{{"t1_mode", "ecc"}, {"t1_Cm", ""}, {"t1e_e", "9"}, {"t1_L", "3"}}));
  // The saved set replaces all of t1's own values, so t1_mode, t1e_e and t1_L vanish. The saved
  // r1_Cb is ignored and the current r1_Cb stays.
  const Vals applied = applySavedVals("t1", vals, {{"t1_Cm", "300"}, {"r1_Cb", "7"}});
  EXPECT_EQ(applied, (Vals{{"t1_Cm", "300"}, {"r1_Cb", "1"}}));
}

}  // namespace
}  // namespace sm::catalogue

namespace sm::catalogue {
namespace {

// A page whose field ids and defaults depend on a part-count choice.
Fields setFields(const std::string&, const Request& rq) {
  // An absent e1_n counts as 12, and the circumference field's id embeds the count.
  const std::string n = rq.vals.count("e1_n") ? rq.vals.at("e1_n") : "12";
  return {{"e1_n", "份数", "sel:12,16", 12, ""}, {"e1_" + n + "_C", "周长", "", n == "16" ? 300 : 120, ""}};
}

TEST(CatalogueUnits, DefaultsOfEveryPartCountSetBecomeExplicit) {
  PageSpec p{"e1", "试", "", "elb", "elbow", true, false, {}, {setFields, nullptr, nullptr, nullptr, "e1_n"}};
  // Naming e1_n as the set field makes convertUnit walk both choices, so the defaults of 12 and 16
  // become explicit, 1200 and 3000, though only 12 is chosen.
  const Vals mm = convertUnit({{"e1_n", "12"}}, UNIT_CM, UNIT_MM, {p});
  EXPECT_EQ(mm.at("e1_12_C"), "1200");
  EXPECT_EQ(mm.at("e1_16_C"), "3000");
  EXPECT_EQ(mm.at("e1_n"), "12");
  // Without a set field, only the current choice's fields convert.
  p.behaviour.setField.clear();
  EXPECT_EQ(convertUnit({{"e1_n", "12"}}, UNIT_CM, UNIT_MM, {p}).count("e1_16_C"), 0u);
}

}  // namespace
}  // namespace sm::catalogue
