// Reducer pages: default numbers, checks with their neighbours, pieces.
#include <cmath>

#include "run_helpers.hpp"

namespace sm::catalogue::testing {
namespace {

TEST(ReducerPages, R1ModesSetTheOffset) {
  const Json ecc = runJson("r1", {{"r1_etwo", "4"}});
  EXPECT_EQ(keyValue(ecc, "正大小头偏距"), "6.37");
  EXPECT_EQ(ecc["list"][0][2], "62.50");  // e = 0: the station-0 generator is vertical
  EXPECT_EQ(ecc["list"][0][3], "37.50");
  EXPECT_EQ(keyValue(ecc, "大锤高"), "62.50");
  const Json con = runJson("r1", {{"r1_mode", "con"}});
  // In con mode, each station's third column equals station 0's.
  for (const auto& row : con["list"]) EXPECT_EQ(row[2], con["list"][0][2]);
  // r1 reports one table under table, with 9 rows.
  EXPECT_FALSE(ecc.contains("tables"));
  EXPECT_EQ(ecc["table"]["rows"].size(), 9u);
  EXPECT_EQ(ecc["cutPieces"][0]["id"], "shell");
  const Json split = runJson("r1", {{"r1_parts", "2"}});
  EXPECT_EQ(split["cutPieces"][1]["label"], "大小头展开 第2/2片");
  EXPECT_EQ(split["figName"], "大小头展开（含加口、搭节 · 圆周 2 片）");
}

// Parts 24 passes and 25 is refused. Offsets pass at 6.36 and fail at 6.37, so the limit, printed
// 6.37, lies between the two. ecc ignores r1_eobl, and r1_n takes only 12 or 16. With r1_n 8 and
// r1_etwo 7 the offset refusal wins, so offsets are checked first.
TEST(ReducerPages, R1Checks) {
  expectChecks("r1", {{{{"r1_Cs", "100"}}, "尺寸对不上"},
                      {{{"r1_h", "0"}}, "尺寸对不上"},
                      {{{"r1_parts", "0"}}, "圆周分片不对"},
                      {{{"r1_parts", "24"}}, ""},
                      {{{"r1_parts", "25"}}, "圆周分片太多了"},
                      {{{"r1_parts", "1.5"}}, "thrown: 数量必须填整数"},
                      {{{"r1_mode", "obl"}, {"r1_eobl", "-7.37"}}, "外偏距超出范围"},
                      {{{"r1_mode", "obl"}, {"r1_eobl", "-6.36"}}, ""},
                      {{{"r1_mode", "two"}, {"r1_etwo", "6.36"}}, ""},
                      {{{"r1_mode", "two"}, {"r1_etwo", "6.37"}}, "外偏距超出范围"},
                      {{{"r1_mode", "ecc"}, {"r1_eobl", "-99"}}, ""},
                      {{{"r1_lap", "-0.1"}}, "加口不对"},
                      {{{"r1_as", "35.1"}}, "小头加口太大"},
                      {{{"r1_as", "34.9"}}, ""},
                      {{{"r1_n", "12"}}, ""},
                      {{{"r1_n", "8"}}, "尺寸对不上"},
                      {{{"r1_n", "24"}}, "尺寸对不上"},
                      {{{"r1_n", "16.5"}}, "尺寸对不上"},
                      {{{"r1_n", "8"}, {"r1_mode", "two"}, {"r1_etwo", "7"}}, "外偏距超出范围"}});
  EXPECT_EQ(runJson("r1", {{"r1_n", "8"}})["err"][1], "展开等分数只能选 12、16。");
  const Json tooMany = runJson("r1", {{"r1_parts", "25"}});
  EXPECT_EQ(tooMany["err"][1], "圆周分片最多 24，你填了 25。多半是填错了位数。");
  const Json far = runJson("r1", {{"r1_mode", "obl"}, {"r1_eobl", "-7.37"}});
  EXPECT_NE(far["err"][1].get<std::string>().find("外偏距最多到 6.37（"), std::string::npos);
}

// The piece count must divide 24: 3, 6 and 8 pass, while 5 and 48 are refused. With 5 parts and
// r2_e 7 the offset refusal wins.
TEST(ReducerPages, R2PieceCountMustDivide24AfterTheOffset) {
  expectChecks("r2", {{{{"r2_h", "0"}}, "尺寸对不上"},
                      {{{"r2_parts", "5"}}, "圆周分片不对"},
                      {{{"r2_parts", "3"}}, ""},
                      {{{"r2_parts", "6"}}, ""},
                      {{{"r2_parts", "8"}}, ""},
                      {{{"r2_parts", "48"}}, "圆周分片不对"},
                      {{{"r2_parts", "5"}, {"r2_e", "7"}}, "外偏距超出范围"},
                      {{{"r2_e", "6.36"}}, ""},
                      {{{"r2_ab", "-1"}}, "加口不对"}});
  const Json out = runJson("r2", {{"r2_parts", "4"}});
  EXPECT_EQ(out["cutPieces"].size(), 4u);
  EXPECT_EQ(out["cutPieces"][3]["label"], "三角形法展开 第4/4片");
  // Thirteen stations cover half the circle in steps of 360/24 = 15°, so row 12 is 12 × 15 = 180°.
  EXPECT_EQ(out["tables"][0]["rows"].size(), 13u);
  EXPECT_EQ(out["tables"][0]["rows"][12][1], "180°");
  EXPECT_EQ(out["tables"][1]["rows"][11][1], "大12至小13");
  EXPECT_EQ(keyValue(out, "大头 24 平分"), "4.17");
  EXPECT_EQ(runJson("r2", {{"r2_parts", "5"}})["err"][1],
            "三角形法按 24 等分展开，圆周分片份数要能整除 24（1、2、3、4、6、8、12、24）。现在填的是 5。");
}

// Length of the cut outline's points lying on the circle of radius rho about the apex.
double arcLengthAt(const Json& rec, double rho) {
  // Outline points within 1e-6 of radius rho about the origin are joined in outline order by
  // chords. The sum is meaningful only when those points form one run along the arc.
  double len = 0;
  std::vector<std::array<double, 2>> on;
  for (const auto& p : rec["p"])
    if (std::fabs(std::hypot(p[0].get<double>(), p[1].get<double>()) - rho) < 1e-6)
      on.push_back({p[0], p[1]});
  for (size_t i = 1; i < on.size(); ++i) len += std::hypot(on[i][0] - on[i - 1][0], on[i][1] - on[i - 1][1]);
  return len;
}

// With no allowances the fan angle is arc over radius: 300/150 = 240/120 = 2 rad, shown as
// 114.59°, and the two arcs measure 300 and 240.
TEST(ReducerPages, R3SectorRollsIntoBothCircumferences) {
  const Json out = runJson("r3", {{"r3_ab", "0"}, {"r3_as", "0"}, {"r3_lap", "0"}});
  EXPECT_EQ(keyValue(out, "大r"), "150.00");
  EXPECT_EQ(keyValue(out, "小r"), "120.00");
  EXPECT_EQ(keyValue(out, "展开角度"), "114.59");
  EXPECT_NEAR(arcLengthAt(out["cutGeo"][0], 150), 300, 0.1);
  EXPECT_NEAR(arcLengthAt(out["cutGeo"][0], 120), 240, 0.1);
  const Json deflt = runJson("r3");
  EXPECT_EQ(keyValue(deflt, "大平炫值"), "252.44");
  EXPECT_EQ(keyValue(deflt, "立用料全高（净）"), "85.16");
  EXPECT_EQ(deflt["list"][5][1], "从小头截 10.00 处");
}

// r3_p is allowed up to 500, and r3_c must lie above 0 and below 30. With r3_c 1 and no
// allowances, r3_L 9.54 is too short while 9.56 fits.
TEST(ReducerPages, R3Checks) {
  expectChecks("r3", {{{{"r3_p", "0"}}, "尺寸对不上"},
                      {{{"r3_p", "501"}}, "份数太多了"},
                      {{{"r3_p", "500"}}, ""},
                      {{{"r3_sheets", "0"}}, "圆周分片不对"},
                      {{{"r3_sheets", "25"}}, "圆周分片太多了"},
                      {{{"r3_c", "30"}}, "第一段斜长不对"},
                      {{{"r3_c", "29.9"}}, ""},
                      {{{"r3_c", "0"}}, "第一段斜长不对"},
                      {{{"r3_L", "9.54"}, {"r3_c", "1"}, {"r3_as", "0"}, {"r3_lap", "0"}}, "斜长太短"},
                      {{{"r3_L", "9.56"}, {"r3_c", "1"}, {"r3_as", "0"}, {"r3_lap", "0"}}, ""},
                      // 354.4° fan: with laps it passes a full turn, so one sheet cannot be cut.
                      {{{"r3_L", "9.7"}, {"r3_c", "5"}}, "搭节重叠"},
                      {{{"r3_L", "9.7"}, {"r3_c", "5"}, {"r3_sheets", "2"}}, ""},
                      {{{"r3_L", "9.7"}, {"r3_c", "5"}, {"r3_lap", "0"}}, ""},
                      {{{"r3_as", "117.5"}}, "小头加口太大"},
                      {{{"r3_as", "117.4"}}, ""}});
}

// Ten bands of eight pieces give the 80 pieces named in the tip.
TEST(ReducerPages, R5BandsFromTheTypedList) {
  const Json even = runJson("r5");
  EXPECT_EQ(even["tables"][0]["rows"].size(), 10u);
  EXPECT_EQ(even["cutPieces"][9]["perComponent"], 8);
  EXPECT_EQ(even["tip"],
            "共 <b>80</b> "
            "片。每片下弧加大头加口、上弧减小头加口，两条接缝边各让出环缝搭节；每带上下用料已含这些余量，按卷"
            "材宽度安排带数。");
  // A full-width comma and a blank both separate entries.
  const Json typed = runJson("r5", {{"r5_cs", "300，300 400"}});
  ASSERT_EQ(typed["tables"][0]["rows"].size(), 3u);
  EXPECT_EQ(typed["tables"][0]["rows"][2][1], "400.00");
  // A pick past the last band selects band 10, highlighted at index 9.
  const Json last = runJson("r5", {{"r5_pick", "99"}});
  EXPECT_EQ(last["tables"][0]["hl"], 9);
  EXPECT_EQ(last["figName"], "第 10 带单片料（含加口、搭节）");
  EXPECT_EQ(keyValue(last, "每带上下用料"), last["tables"][0]["rows"][9][2]);
  // One piece's lower arc times the pieces per band is the band's lower circumference.
  const Json plain = runJson("r5", {{"r5_ab", "0"}, {"r5_as", "0"}, {"r5_lap", "0"}});
  const double rout = 1648.0 * 1000 / 1000;  // rs = Cs L / (Cb - Cs) = 648, rb = rs + L
  // The piece's arc at rb, times eight pieces per band, gives the lower circumference 1648 within
  // 0.5.
  EXPECT_NEAR(arcLengthAt(plain["cutGeo"][0], rout) * 8, 1648, 0.5);
}

TEST(ReducerPages, R5Checks) {
  std::string sixtyOne;
  // Sixty-one entries of 1 sum to r5_L 61, so only the entry count is refused.
  for (int i = 0; i < 61; ++i) sixtyOne += (i ? "," : "") + std::string("1");
  // The entries must sum to r5_L: 500,499 is refused, while an excess of 5e-7 is allowed. r5_as
  // 645.5 fails against band 10's small radius 648.
  expectChecks("r5", {{{{"r5_k", "0"}}, "尺寸对不上"},
                      {{{"r5_k", "201"}}, "带数太多了"},
                      {{{"r5_n", "201"}}, "分片数太多了"},
                      {{{"r5_n", "200"}}, ""},
                      {{{"r5_cs", "abc"}}, "各带斜长填错了"},
                      {{{"r5_cs", "500, -500, 1000"}}, "各带斜长填错了"},
                      {{{"r5_cs", ".5e3，5e2"}}, ""},
                      {{{"r5_cs", sixtyOne}, {"r5_L", "61"}}, "带的段数太多"},
                      {{{"r5_cs", "500,499"}}, "各带斜长合计不等于高斜长"},
                      {{{"r5_cs", "500,500.0000005"}}, ""},
                      {{{"r5_L", "150"}}, "斜长太短"},
                      {{{"r5_L", "160"}}, ""},
                      {{{"r5_as", "645.5"}}, "小头加口太大"},
                      {{{"r5_as", "645.4"}}, ""},
                      {{{"r5_pick", "1.5"}}, "thrown: 数量必须填整数"}});
  EXPECT_EQ(runJson("r5", {{"r5_as", "645.5"}})["err"][1],
            "第 10 带小口展开半径只有 648.00，小头加口 + 搭节放不下。");
}

// With cap 0 there are eight key rows, and the pole text appears only when the pick reaches
// section 5. That section's small-end allowance is then 0.00, highlighted at index 4.
TEST(ReducerPages, R7PoleRingIsTheLast) {
  const Json deflt = runJson("r7");
  EXPECT_EQ(keyValue(deflt, "罐顶球缺大R"), "634.39");
  EXPECT_EQ(keyValue(deflt, "每节弧长"), "57.25");
  EXPECT_EQ(deflt["tables"][0]["hl"], Json::array({0, 1}));
  const Json noCapFirst = runJson("r7", {{"r7_cap", "0"}});
  EXPECT_EQ(noCapFirst["key"].size(), 8u);
  EXPECT_EQ(noCapFirst["tip"].get<std::string>().find("本节收到极点"), std::string::npos);
  const Json noCapLast = runJson("r7", {{"r7_cap", "0"}, {"r7_pick", "5"}});
  EXPECT_EQ(keyValue(noCapLast, "第 5 节实际小头加口"), "0.00");
  EXPECT_NE(noCapLast["tip"].get<std::string>().find("本节收到极点，没有小端边，小头加口按 0 计算。"),
            std::string::npos);
  EXPECT_EQ(noCapLast["tables"][1]["hl"], 4);
  EXPECT_EQ(noCapLast["cutPieces"][4]["id"], "ring-5");
  EXPECT_EQ(noCapLast["cutPieces"][4]["perComponent"], 22);
}

TEST(ReducerPages, R7Checks) {
  // Tank radius a = 1850.4 / 2π ≈ 294.50.
  expectChecks("r7", {{{{"r7_g", "2"}}, "尺寸对不上"},
                      {{{"r7_g", "3"}}, ""},
                      {{{"r7_g", "2001"}}, "周份数太多了"},
                      {{{"r7_s", "201"}}, "弧长份数太多了"},
                      {{{"r7_h", "294.51"}}, "弓高超范围"},
                      {{{"r7_h", "294.4"}}, ""},
                      {{{"r7_cap", "-1"}}, "极帽直径不能为负"},
                      {{{"r7_cap", "700"}}, "极帽太大"},
                      {{{"r7_as", "-1"}}, "加口不对"},
                      {{{"r7_as", "200"}}, "小头加口太大"},
                      {{{"r7_pick", "9"}}, ""}});
  EXPECT_EQ(runJson("r7", {{"r7_as", "200"}})["err"][1],
            "第 2 节小端展开半径不足，小头加口 + 搭节放不下（到极点就不留小头加口）。");
}

}  // namespace
}  // namespace sm::catalogue::testing
