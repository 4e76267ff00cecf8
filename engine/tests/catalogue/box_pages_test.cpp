/*
 * Drives the v1, v4 and v5 catalogue pages through the pagetest helpers and checks their shown
 * values, piece lists, cutting geometry, tip text and refusal messages. Each run takes field
 * overrides and may also take a unit and the "AUTO" mode. Values are compared as formatted
 * strings, so any change in rounding or precision breaks these tests. expectRefusals pairs inputs
 * with an expected "title|message" text, and an empty text marks inputs that must pass, which pins
 * each limit from both sides.
 */
#include <gtest/gtest.h>

#include "page_run.hpp"

namespace sm::catalogue {
namespace {

using namespace pagetest;

// FL switches page v1 from its default valve box into flange mode. flange() merges it into the
// other overrides.
const Vals FL = {{"v1_mode", "fl"}};

Vals flange(Vals extra) {
  extra.insert(FL.begin(), FL.end());
  return extra;
}

bool hasV(const Json& rec) {
  return rec["p"].size() > 12;  // a band with marker notches has more than its 12 corner points
}

TEST(ValveBoxPage, DefaultsAndThePieces) {
  const Json out = run("v1");
  // The "加口" (added allowance) values add 0.70 to the radius (20.92 to 21.62) and 1.40 to the
  // height (56.83 to 58.23). The band plate is 5.00 longer than the socket piece (89.68 to 94.68).
  EXPECT_EQ(key(out, "堵不加口上下高"), "56.83");
  EXPECT_EQ(key(out, "堵加口上下高"), "58.23");
  EXPECT_EQ(key(out, "堵不加口半径"), "20.92");
  EXPECT_EQ(key(out, "堵加口半径"), "21.62");
  EXPECT_EQ(key(out, "角至园高"), "35.92");
  EXPECT_EQ(key(out, "园 4 份之一长"), "32.85");
  EXPECT_EQ(key(out, "插口片总长"), "89.68");
  EXPECT_EQ(key(out, "插口带板"), "94.68 × 55.00");
  EXPECT_EQ(key(out, "折弯豁口"), "20.92");
  EXPECT_EQ(key(out, "起弧豁口"), "32.85");
  EXPECT_EQ(key(out, "与实测差"), "<none>");
  EXPECT_EQ(pieceSummary(out), (std::vector<std::string>{"band×2", "plate×2", "plate-mirror×2"}));
  EXPECT_EQ(out["figName"], "插口带板 + 堵片");
  EXPECT_EQ(out["solid"], 1);
  // Cut records, then the bend lines (two socket folds and the top-corner fold).
  size_t cuts = 0;
  // Each record whose layer is cut adds 1 to the count.
  for (const auto& r : out["nestingGeo"]) cuts += r["l"] == "cut";
  EXPECT_EQ(out["cutGeo"].size(), cuts);
  // The nesting geometry carries at least three records beyond the cuts, which are the bend lines.
  EXPECT_GE(out["nestingGeo"].size(), cuts + 3);

  EXPECT_EQ(key(run("v1", {{"v1_meas", "45.5"}}), "与实测差"), "-44.18");
  // A non-numeric measurement leaves the difference row empty instead of refusing the input.
  EXPECT_EQ(key(run("v1", {{"v1_meas", "abc"}}), "与实测差"), "<none>");
}

TEST(ValveBoxPage, MarkerNotchesOnlyInAutomaticMode) {
  const Json manual = run("v1");
  // UNIT_CM with "AUTO" selects automatic mode, which cuts marker notches. The default run is
  // manual.
  const Json plasma = run("v1", {}, UNIT_CM, "AUTO");
  EXPECT_FALSE(hasV(manual["cutGeo"][0]));
  EXPECT_TRUE(hasV(plasma["cutGeo"][0]));
  EXPECT_NE(tip(manual).find("手工图：从这头量出堵不加口半径画折弯线；起弧线从另一头量园 4 份之一长。"),
            std::string::npos);
  EXPECT_NE(tip(plasma).find(
                "从这头量出堵不加口半径 20.92 剪 0.90 深 10° V 形豁口（盒顶角折弯）；第二个从<b>另一头</b>"),
            std::string::npos);
}

TEST(ValveBoxPage, Refusals) {
  const std::string band =
      "带板尺寸不对|盒长要是正数；搭接、插口、角豁口长、豁口深不能为负；豁口角在 0 ~ 90° 之间。";
  // Each case changes one field from the defaults. The corner-notch length of 30 plus the 1.20
  // bevel cut is 31.2, which exceeds half the 55.00 band width (27.5). Because v1_ma is refused at
  // both 0 and 90, the notch angle must lie strictly between them.
  expectRefusals(
      "v1",
      {
          {{{"v1_C", "0"}}, "尺寸对不上|管周长要是正数，棉厚和加口不能为负。"},
          {{{"v1_tb", "-1"}}, "尺寸对不上|管周长要是正数，棉厚和加口不能为负。"},
          {{{"v1_Lb", "0"}}, band},
          {{{"v1_md", "-1"}}, band},
          {{{"v1_ma", "0"}}, band},
          {{{"v1_ma", "90"}}, band},
          {{{"v1_B", "30"}}, "角豁口太长|角豁口长 30.00 加斜切 1.20 超过了带板宽的一半，两头的豁口会连上。"},
          {{{"v1_ts", "60"}},
           "侧加棉太厚|当前侧加棉使下圆切点高于盒顶，盒身无法成形。请将侧加棉减至 40.92 "
           "以下，或增加管至顶高。"},
          {{{"v1_a", "11"}}, "堵片加口过大|顶角一次斜剪需要净半宽至少为加口的两倍，圆至角高不能小于加口。"},
          {{{"v1_C", "5"}, {"v1_H", "0.1"}, {"v1_tb", "0"}, {"v1_ts", "0"}, {"v1_a", "0"}},
           "坡口太长|缝边高度不足以开上下两处对口坡口（各需 1.20），请调整尺寸。"},
      });
}

TEST(FlangeBoxPage, DefaultsHoleAndSolidCap) {
  const Json out = run("v1", FL);
  // The cut radii sit 0.70 outside the outer radius (15.92 to 16.62) and 0.70 inside the hole
  // radius (12.73 to 12.03).
  EXPECT_EQ(key(out, "外圆加棉半径"), "15.92");
  EXPECT_EQ(key(out, "外圆切割半径"), "16.62");
  EXPECT_EQ(key(out, "内孔半径"), "12.73");
  EXPECT_EQ(key(out, "内孔切割半径"), "12.03");
  EXPECT_EQ(key(out, "每份角度"), "90.0");
  EXPECT_EQ((*keyRow(out, "每份角度"))[1], "360° ÷ 4");
  EXPECT_EQ(key(out, "插口带板"), "30.00 × 55.00");
  EXPECT_EQ(pieceSummary(out), (std::vector<std::string>{"band×4", "flange×8"}));
  EXPECT_EQ(out["cutPieces"][1]["label"], "圆环端面单份");
  EXPECT_EQ(out["figName"], "插口带板 + 圆环端面单份");
  EXPECT_NE(tip(out).find("（2026-10-12，双面坡口）"), std::string::npos);
  EXPECT_NE(tip(out).find("图中各一份，共下带板 4 张、两端圆环 8 片。"), std::string::npos);

  // An inner circumference of 0 turns the annulus into a solid cap, so there is no hole radius and
  // the piece label changes.
  const Json cap = run("v1", flange({{"v1_Ci", "0"}}));
  EXPECT_EQ(key(cap, "端面形式"), "");
  EXPECT_EQ(key(cap, "内孔半径"), "<none>");
  EXPECT_EQ(cap["cutPieces"][1]["label"], "圆堵面单份");
  EXPECT_EQ((*keyRow(cap, "径向料宽"))[1], "外圆切割半径到圆心，即下料料宽");
  EXPECT_NE(tip(cap).find("内孔周长填 0：圆堵面为整圆，不作挖孔、内圆翻边与内圈开豁，其余照常计算。"),
            std::string::npos);

  EXPECT_NE(tip(run("v1", flange({{"v1_fa", "0"}}))).find("，仅内圈（外圆搬边加口为 0，外圈平口）"),
            std::string::npos);
  const Json flat = run("v1", flange({{"v1_flap", "0"}}));
  EXPECT_NE(tip(flat).find("分缝平口对接、不开豁（搭接为 0）。"), std::string::npos);
  EXPECT_EQ(key(flat, "圆环分缝搭接"), "<none>");
}

TEST(FlangeBoxPage, LapDefaultIsTwentyFiveMillimetres) {
  // The default lap is 25 in millimetres but 2.5 in the page's default unit, which is therefore
  // ten times larger, matching centimetres.
  EXPECT_DOUBLE_EQ(field(fieldsNow("v1", FL, UNIT_MM), "v1_flap")->def.number, 25);
  EXPECT_DOUBLE_EQ(field(fieldsNow("v1", FL), "v1_flap")->def.number, 2.5);
  // convertUnit rescales the overrides, so the 16.62 cut radius in centimetres shows as 166.2 in
  // millimetres, with one decimal place.
  const Json mm = run("v1", convertUnit(FL, UNIT_CM, UNIT_MM), UNIT_MM);
  EXPECT_EQ(key(mm, "外圆切割半径"), "166.2");
  EXPECT_EQ(key(mm, "圆环分缝搭接"), "25.0");
}

TEST(FlangeBoxPage, CheckLadder) {
  const std::string sizes =
      "尺寸对不上|法兰周长要是正数（内孔周长填 0 = 整圆堵不挖孔），份数至少 2，棉厚和加口不能为负。";
  // Radii come from circumference ÷ 2π: 700 gives 111.41, and the default hole of 12.73 matches
  // 80. A hole of 82 is refused and 81 passes, which pins the radial-width limit. With 30 pieces,
  // the half-span is 360 ÷ 30 ÷ 2 = 6.0°. A count of 121 is refused because the maximum is 120.
  const std::vector<Refusal> cases = {
      {flange({{"v1_Cf", "0"}}), sizes},
      {flange({{"v1_fn", "1"}}), sizes},
      {flange({{"v1_fia", "-1"}}), sizes},
      {flange({{"v1_fn", "121"}}), "份数太多了|份数最多 120，你填了 121。多半是填错了位数。"},
      {flange({{"v1_fL", "0"}}), "带板尺寸不对|长度要是正数，搭接、插口、角豁口长不能为负。"},
      {flange({{"v1_fB", "30"}}),
       "角豁口太长|角豁口长 30.00 加斜切 1.20 超过了带板宽的一半，两头的豁口会连上。"},
      {flange({{"v1_Ci", "700"}}), "内孔太大|内孔半径 111.41 必须小于法兰外半径 15.92。"},
      {flange({{"v1_fia", "12.8"}}), "内圆搬边加口太大|内圆搬边加口要小于内孔半径 12.73。"},
      {flange({{"v1_fn", "30"}, {"v1_flap", "5"}}),
       "搭接太大|搭接 5.00 使外弧端后退超过该片半跨角（6.0°），请减小搭接或减少份数。"},
      {flange({{"v1_Ci", "82"}}),
       "圆环料宽不足|径向料宽要能放下开豁端的直剪搬边 0.70 + 斜切 "
       "1.13，并给分缝中段留出贴合边，否则坡口会在分缝上连起来。"},
      {flange({{"v1_Ci", "81"}}), ""},
  };
  expectRefusals("v1", cases);
}

TEST(LugBoxPage, ModesShareThePiecesAndDifferInView) {
  const Json belt = run("v4");
  EXPECT_EQ(key(belt, "展开宽"), "89.21");
  EXPECT_EQ(key(belt, "展开长"), "29.00");
  EXPECT_EQ(key(belt, "盒底宽"), "30.00");
  EXPECT_EQ(key(belt, "壁长"), "34.61");
  EXPECT_EQ(key(belt, "管面半径"), "31.83");
  EXPECT_EQ(key(belt, "壁面斜度"), "0.1667");
  EXPECT_EQ(belt["solid"], 1);
  // The belt view's list reports the socket piece size, 93.21 × 30.00, which matches the length
  // and width that the sock view shows.
  EXPECT_EQ(belt["list"][1], Json::array({"插口（围板）", "展开长 × 展开宽", "93.21 × 30.00"}));
  EXPECT_EQ(belt["tables"][0]["title"], "三件尺寸");

  const Json sock = run("v4", {{"v4_mode", "sock"}});
  EXPECT_EQ(key(sock, "展开长"), "93.21");
  EXPECT_EQ(key(sock, "展开宽"), "30.00");
  // Only the default belt view sets solid.
  EXPECT_FALSE(sock.contains("solid"));
  const Json cap = run("v4", {{"v4_mode", "cap"}});
  EXPECT_EQ(key(cap, "底弧半径"), "30.83");
  EXPECT_EQ(key(cap, "底弧张角"), "59.9°");
  EXPECT_FALSE(cap.contains("solid"));
  for (const Json* out : {&belt, &sock, &cap})
    EXPECT_EQ(pieceSummary(*out), (std::vector<std::string>{"belt×1", "sock×1", "cap×2"}));
  // All three modes cut the same pieces and differ only in what they display.
  EXPECT_EQ(belt["cutPieces"], cap["cutPieces"]);
  // In sock mode, the cut geometry is the socket piece's geometry, the second entry in cutPieces.
  EXPECT_EQ(sock["cutGeo"], sock["cutPieces"][1]["geo"]);

  // Marker notches on the socket only in automatic mode.
  const Json plasma = run("v4", {{"v4_mode", "sock"}}, UNIT_CM, "AUTO");
  // Automatic mode adds notch points to the socket outline.
  EXPECT_GT(plasma["cutGeo"][0]["p"].size(), sock["cutGeo"][0]["p"].size());
  EXPECT_NE(tip(plasma).find("剪 0.90 深 10° V 形豁口"), std::string::npos);
  EXPECT_NE(tip(sock).find("手工图：壁与盒顶交点画折线，不剪标记豁口。"), std::string::npos);
}

TEST(LugBoxPage, Refusals) {
  // A 20-deep marker notch is refused only in "AUTO" mode. In manual mode no notch is cut, so the
  // same input passes.
  expectRefusals("v4",
                 {
                     {{{"v4_ma", "90"}}, "豁口不对|角豁口长、豁口深不能为负，豁口角在 0 ~ 90° 之间。"},
                     {{{"v4_B", "-1"}}, "豁口不对|角豁口长、豁口深不能为负，豁口角在 0 ~ 90° 之间。"},
                     {{{"v4_H", "0"}}, "尺寸对不上|管周长、盒上宽、顺管方向长、高都要是正数。"},
                     {{{"v4_k2", "-1"}}, "尺寸对不上|加宽与四个系数都不能为负。"},
                     {{{"v4_k1", "9.7"}},
                      "搬边+补偿太大|盒上宽只有 20.00，半宽 10.00 要放得下「搬边 + 补偿」= "
                      "10.00，否则堵片顶边算出来是负的。"},
                     {{{"v4_s", "200"}},
                      "两侧壁碰不到管面|下端两边各加宽 200.00 相对高 30.00 "
                      "太大：壁按这个斜度往下走从管子外面擦过去了，贴不到管面。把加宽改小、或把高加大。"},
                     // Vertical walls meet the pipe at x = 31.8 (r = 31.83); the cap's bottom arc,
                     // radius 31.83 - 0.7 - 0.3, ends short of x = 31.8 - 0.3.
                     {{{"v4_Wt", "63.6"}, {"v4_s", "0"}},
                      "堵片底弧放不下|侧壁虽然碰到管面，但堵片折边后的底弧半径太小，接不到两侧端点。"
                      "请减小搬边/补偿/加宽，或增大管周长、盒高。"},
                     // A marker notch deeper than half the socket: the band plate refuses it.
                     {{{"v4_md", "20"}}, "插口无法下料|标记豁口深度必须小于带板宽度的一半", "AUTO"},
                     {{{"v4_md", "20"}}, ""},
                 });
}

TEST(TubeSheetPage, ShapesCutsAndNotches) {
  const Json out = run("v5");
  EXPECT_EQ(key(out, "展开长"), "110.00");
  EXPECT_EQ(key(out, "成形"), "四面方桶");
  EXPECT_EQ(key(out, "要切的线"), "7 条");
  EXPECT_EQ((*keyRow(out, "另一端豁口"))[1], "每个交点 · V 形（在边上张开 2.71）");
  // The V opening is 2 × depth × tan(angle ÷ 2): 2 × 4.30 × tan 17.5° = 2.71.
  EXPECT_EQ(key(out, "另一端豁口"), "4.30 深 35°");
  EXPECT_EQ(out["list"][0], Json::array({"交点 1", "一侧搭接 | 一方口长", "5.00"}));
  EXPECT_EQ(out["list"].size(), 5u);
  EXPECT_EQ(pieceSummary(out), std::vector<std::string>{"shell×1"});
  // Open ends: only open lines are cut.
  for (const auto& r : out["cutGeo"]) EXPECT_FALSE(r["c"].get<bool>());

  // Automatic mode raises the line count from 7 to 12, while the other end option leaves 1 line.
  EXPECT_EQ(key(run("v5", {}, UNIT_CM, "AUTO"), "要切的线"), "12 条");
  EXPECT_EQ(key(run("v5", {{"v5_ends", "切"}}), "要切的线"), "1 条");
  // Zeroing the fourth side gives a three-sided U box. Zeroing both the third and fourth sides
  // gives a two-sided angle.
  EXPECT_EQ(key(run("v5", {{"v5_s4", "0"}}), "成形"), "U 型三面盒");
  EXPECT_EQ(key(run("v5", {{"v5_s3", "0"}, {"v5_s4", "0"}}), "成形"), "两面角盒");
  // Older records stored one long and one wide side.
  EXPECT_EQ(key(run("v5", {{"v5_L", "40"}, {"v5_W", "25"}}), "展开长"), "140.00");
  // A legacy v5_L value seeds the default of v5_s3.
  EXPECT_DOUBLE_EQ(field(fieldsNow("v5", {{"v5_L", "40"}}), "v5_s3")->def.number, 40);

  // Depths of 50 + 50 = 100 are refused as longer than the tube. A face width of 2.7 is refused
  // because the 2.71 notch opening is wider than the 2.70 face, while 2.8 passes.
  expectRefusals("v5",
                 {
                     {{{"v5_len", "0"}}, "尺寸对不上|桶长、一方口长、二方口宽要是正数；三方、四方可以填 0。"},
                     {{{"v5_s3", "0"}, {"v5_s4", "10"}},
                      "四方面不能单独保留|三方口长填 0 时，四方口宽也要填 0；要做 U 型只把四方口宽填 0。"},
                     {{{"v5_a2", "90"}}, "搭接 / 豁口不对|搭接、豁口深不能为负；豁口角在 0 ~ 90° 之间。"},
                     {{{"v5_d1", "50"}, {"v5_d2", "50"}}, "豁口太深|两端豁口加起来 100.00 已经比桶长还长。"},
                     {{{"v5_lw", "2.7"}},
                      "豁口太宽|另一端豁口在边上张开 2.71，比最窄的一面 2.70 还宽，相邻豁口会连上。"},
                     {{{"v5_lw", "2.8"}}, ""},
                 });
}

}  // namespace
}  // namespace sm::catalogue
