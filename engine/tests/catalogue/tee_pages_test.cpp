// Tee pages: default numbers, checks with their neighbours, output shape.
#include <algorithm>
#include <string>

#include "run_helpers.hpp"

namespace sm::catalogue::testing {
namespace {

// Checks key rows, list labels, table size and outline point count for t1 with every input left at
// its default. The diameters fit circumference over π (450 / π = 143.24, 200 / π = 63.66), and the
// part spacing fits 200 / 12 = 16.67 for the 12 parts.
TEST(TeePages, T1DefaultsGiveTheKnownStrip) {
  const Json out = runJson("t1");
  EXPECT_EQ(keyValue(out, "原料高"), "57.46");
  EXPECT_EQ(keyValue(out, "下料宽"), "205.00");
  EXPECT_EQ(keyValue(out, "份距"), "16.67");
  EXPECT_EQ(keyValue(out, "主管直径 / 支管直径"), "143.24 / 63.66");
  EXPECT_EQ(out["list"][0][0], "站 1 侧面（剪下 0）");
  EXPECT_EQ(out["list"][3][0], "站 4 窝里（正前后）");
  EXPECT_EQ(out["tables"][1]["title"], "展开站位（按图从起点逐条量）");
  // The station table lists 13 rows for 12 parts: one more than the part count.
  EXPECT_EQ(out["tables"][1]["rows"].size(), 13u);
  EXPECT_EQ(out["cutPieces"][0]["id"], "branch");
  // 12 parts with a lap: 107 outline points
  EXPECT_EQ(out["cutGeo"][0]["p"].size(), 107u);
}

// Eccentric mode renames stations by where they fall on the offset branch, shows the offset and
// largest cut-off as key rows, and adds a bold cut-off warning to the tip.
TEST(TeePages, T1EccentricLabelsAndOffsetRow) {
  const Json out = runJson("t1", {{"t1_mode", "ecc"}});
  EXPECT_EQ(keyValue(out, "剪下值最大"), "17.76");
  EXPECT_EQ(keyValue(out, "偏心距"), "129.40");
  EXPECT_EQ(out["list"][4][0], "站 5 侧或接头处");
  EXPECT_EQ(out["list"][8][0], "站 9 内或窝里");
  EXPECT_NE(out["tip"].get<std::string>().find("<b>注意剪下值</b>"), std::string::npos);
}

// Raw height = tee length + largest cut-off, for any offset. Cm 450, Cb 200:
// R - r = 39.79, and from e = R - 2r = 7.96 on the branch axis lies closer
// to the main axis than the branch radius, so the crotch is no longer the
// last station. At e = R - r the tee is concentric: largest cut-off
// R - sqrt(R^2 - r^2) = 7.462 at 90 degrees.
TEST(TeePages, T1LargestCutOffIsTheDeepestStation) {
  // e is the offset text. largest is the shown largest cut-off to expect, or "" to skip that
  // check. note is the station note expected beside it, or "" to skip.
  struct Case {
    std::string e, largest, note;
  };
  // e = 0 and 5 keep the crotch as the last station (7). e = 20 passes R - 2r = 7.96, so no note
  // is pinned. The last e equals R - r, which gives the concentric case with a largest cut-off of
  // 7.46 at station 4.
  for (const Case& c : std::vector<Case>{{"0", "", "站 7（窝里）"},
                                         {"5", "", "站 7（窝里）"},
                                         {"20", "", ""},
                                         {"39.788735772973836", "7.46", "站 4（窝里）"}}) {
    // The tee length is fixed at 50, so the raw height must read 50 plus the largest cut-off.
    const Json out = runJson("t1", {{"t1_mode", "ecc"}, {"t1e_Cm", "450"}, {"t1e_Cb", "200"}, {"t1e_n", "12"},
                                    {"t1e_e", c.e}, {"t1_L", "50"}});
    double largest = 0;
    // The largest cut-off is taken from column 2 of the first table, across every station row.
    for (const auto& row : out["tables"][0]["rows"]) largest = std::max(largest, std::stod(row[2].get<std::string>()));
    const std::string shown = keyValue(out, "剪下值最大");
    EXPECT_NEAR(std::stod(shown), largest, 1e-9) << c.e;
    // The 0.011 tolerance allows both the raw height and the cut-off to be rounded to two
    // decimals.
    EXPECT_NEAR(std::stod(keyValue(out, "原料高")), 50 + largest, 0.011) << c.e;
    if (!c.largest.empty()) EXPECT_EQ(shown, c.largest) << c.e;
    if (!c.note.empty())
      for (const auto& row : out["key"])
        if (row[0] == "剪下值最大") EXPECT_EQ(row[1], c.note) << c.e;
  }
}

// Each failing value sits beside the nearest passing one, so the exact bound is pinned. A branch
// of 450 may equal the main, while 451 fails. A lap of 49.99 passes, while 50 fails.
TEST(TeePages, ChecksAndTheirNeighbours) {
  expectChecks("t1", {{{{"t1_Cm", "0"}}, "尺寸对不上"},
                      {{{"t1_Cb", "450"}}, ""},
                      {{{"t1_Cb", "451"}}, "支管比主管粗"},
                      {{{"t1_L", "0"}}, "支管三通长不对"},
                      {{{"t1_L", "0.01"}}, ""},
                      {{{"t1_lap", "50"}}, "环缝搭节不对"},
                      {{{"t1_lap", "49.99"}}, ""},
                      {{{"t1_lap", "-0.01"}}, "环缝搭节不对"},
                      {{{"t1_lap", "0"}}, ""},
                      {{{"t1_mode", "ecc"}, {"t1e_e", "226.39"}}, ""},
                      {{{"t1_mode", "ecc"}, {"t1e_e", "226.40"}}, "外偏距超范围"},
                      {{{"t1_mode", "ecc"}, {"t1e_e", "0"}}, ""},
                      {{{"t1_mode", "ecc"}, {"t1e_e", "-0.01"}}, "外偏距超范围"},
                      {{{"t1_mode", "ecc"}, {"t1e_n", "24"}}, ""},
                      {{{"t1_n", "16"}}, ""},
                      {{{"t1_n", "24"}}, ""},
                      {{{"t1_n", "8"}}, "尺寸对不上"},
                      {{{"t1_n", "20"}}, "尺寸对不上"},
                      {{{"t1_n", "12.5"}}, "尺寸对不上"},
                      {{{"t1_mode", "ecc"}, {"t1e_n", "28"}}, "尺寸对不上"},
                      // the Part's own checks come first
                      {{{"t1_n", "8"}, {"t1_L", "0"}}, "支管三通长不对"}});
  // err[1] carries the detail sentence under the error title.
  EXPECT_EQ(runJson("t1", {{"t1_n", "8"}})["err"][1], "份数只能选 12、16、24。");
  // For t2, a crotch value of 1001 fails even with the spine at 0, so both values are bounded on
  // their own.
  expectChecks("t2", {{{{"t2_d", "0"}}, "尺寸对不上"},
                      {{{"t2_Cb", "451"}}, "支管比主管粗"},
                      {{{"t2_sp", "1001"}}, "铁直径太小"},
                      {{{"t2_sp", "1000"}}, ""},
                      {{{"t2_cr", "1001"}, {"t2_sp", "0"}}, "铁直径太小"},
                      {{{"t2_L", "-1"}}, "支管三通长不对"},
                      {{{"t2_lap", "50"}}, "环缝搭节不对"}});
  expectChecks("t3", {{{{"t3_C", "0"}}, "尺寸对不上"},
                      {{{"t3_H", "0"}}, "斜最长度不对"},
                      {{{"t3_H", "0.01"}}, ""},
                      {{{"t3_L", "-0.01"}}, "管长度不对"},
                      {{{"t3_L", "0"}}, ""},
                      {{{"t3_margin", "-1"}}, "椭圆外留边不对"},
                      {{{"t3_margin", "0"}}, ""}});
}

// Default t2 has no negative cut-off and no warning. Lowering the spine to 10 makes the 67.5°
// station negative (-2.51), and that adds the sentence to the tip.
TEST(TeePages, T2NegativeCutOffsAddTheirSentence) {
  const Json deflt = runJson("t2");
  EXPECT_EQ(keyValue(deflt, "设三通长度"), "83.60");
  EXPECT_EQ(keyValue(deflt, "三通角度（参考）"), "37.3");
  EXPECT_EQ(deflt["list"][4][1], "90.0° · 剪下值 29.48");
  const std::string sentence = "本例有负的剪下值";
  EXPECT_EQ(deflt["tip"].get<std::string>().find(sentence), std::string::npos);
  const Json low = runJson("t2", {{"t2_sp", "10"}});
  EXPECT_NE(low["tip"].get<std::string>().find(sentence), std::string::npos);
  EXPECT_EQ(low["list"][3][1], "67.5° · 剪下值 -2.51");
  // The crotch above the spine uses the absolute difference.
  EXPECT_EQ(keyValue(runJson("t2", {{"t2_sp", "0"}, {"t2_cr", "65.66"}}), "设三通长度"), "83.60");
}

// The pipe view is solid and rolls into a pipe piece. The plane view is flat, yields a plate with
// its elliptical hole, and reports solid 0.
TEST(TeePages, T3PlaneViewCannotRoll) {
  const Json pipe = runJson("t3");
  EXPECT_EQ(pipe["solid"], 1);
  EXPECT_EQ(pipe["cutPieces"][0]["id"], "pipe");
  EXPECT_EQ(keyValue(pipe, "平面大小"), "71.77 × 65.46");
  EXPECT_EQ(pipe["list"][6][2], "69.00");
  const Json plane = runJson("t3", {{"t3_view", "平面椭圆孔"}});
  EXPECT_EQ(plane["solid"], 0);
  EXPECT_EQ(plane["cutPieces"][0]["id"], "plane");
  EXPECT_EQ(plane["cutPieces"][0]["label"], "平面椭圆孔板");
  EXPECT_EQ(plane["figName"], "平面椭圆孔");
  EXPECT_EQ(plane["cutGeo"].size(), 2u);  // plate and hole
}

}  // namespace
}  // namespace sm::catalogue::testing
