#include <gtest/gtest.h>

#include <cmath>

#include "page_run.hpp"
#include "sheetmetal/kernel/profile.hpp"

namespace sm::catalogue {
namespace {

using namespace pagetest;

const std::string NEGATIVE = std::string("尺寸对不上|") + sm::kernel::NEGATIVE_PAGE_HEIGHT;

TEST(ElbowPages, E1DefaultsGiveTheHalfPageAndTheWholeSetPiece) {
  const Json out = run("e1");
  EXPECT_EQ(key(out, "保温后直径"), "38.20");
  EXPECT_EQ(key(out, "中心r"), "30.43");
  EXPECT_EQ(key(out, "份距"), "10.00");
  EXPECT_EQ((*keyRow(out, "份距"))[1], "12 平均份数");
  EXPECT_EQ(key(out, "外弧半页高"), "6.88");
  EXPECT_EQ((*keyRow(out, "外弧半页高"))[1], "站 7");
  EXPECT_EQ(key(out, "内弧半页高"), "1.88");
  EXPECT_EQ(key(out, "净周长"), "120.00");
  EXPECT_EQ(key(out, "裁切横向宽"), "125.00");
  EXPECT_EQ(key(out, "环缝搭接"), "2.50");
  EXPECT_EQ((*keyRow(out, "一套弯头用料宽"))[1], "含两侧边加口");
  EXPECT_EQ(key(out, "整套料长"), "<none>");
  EXPECT_EQ(key(out, "全心用料宽"), "<none>");
  EXPECT_FALSE(out.contains("cutGeo"));
  EXPECT_FALSE(out.contains("nestingGeo"));
  EXPECT_EQ(out["figName"], "半页展开");
  EXPECT_EQ(out["solid"], 1);
  ASSERT_EQ(out["cutPieces"].size(), 1u);
  EXPECT_EQ(out["cutPieces"][0]["label"], "整套（第 1 边页 至 第 7 页）");
  // Shared joints: one rectangle and P - 1 open cuts.
  EXPECT_EQ(out["cutPieces"][0]["geo"].size(), 7u);

  const Json& prof = out["profile"];
  EXPECT_EQ(prof["name"], "半页高");
  EXPECT_DOUBLE_EQ(prof["endLap"].get<double>(), 2.5);
  EXPECT_EQ(prof["labels"].size(), 7u);
  EXPECT_EQ(prof["labels"][0], "站 1 内弧");
  EXPECT_EQ(prof["labels"][3], "站 4 侧面");
  EXPECT_EQ(prof["labels"][6], "站 7 外弧");
  EXPECT_FALSE(prof.contains("extras"));
  // The strip: the circumference with a lap at both ends.
  EXPECT_NEAR(prof["pos"].back().get<double>(), 120, 1e-9);

  EXPECT_EQ(out["list"][0], Json::array({"站 1 内弧", "0.0°", "1.88"}));
  ASSERT_EQ(out["tables"].size(), 2u);
  EXPECT_EQ(out["tables"][0]["title"], "展开站位（按图从起点逐条量）");
  EXPECT_EQ(out["tables"][1]["title"], "整套排料（从下往上）");
  EXPECT_EQ(out["tables"][1]["rows"].size(), 7u);
  EXPECT_EQ(out["tables"][1]["rows"][0][0], "边 1");
}

// The strips must roll into the sections they are cut for, and the set's
// strip must be as long as its pages stacked; the figures here come from the
// elbow's own geometry, worked by hand.
TEST(ElbowPages, StripsMatchWhatTheyRollInto) {
  // e1 defaults: R = 65 * 2 / pi - 21.9 / 2, half-page angle pi / 24; two
  // complementary half pages add up to 2 R th + 2 a, edge bands 5 each.
  const double pi = std::acos(-1.0);
  const double R = 65 * 2 / pi - 21.9 / 2, pair = 2 * R * pi / 24 + 2 * 0.4;
  const Json e1 = run("e1");
  const Json& rect = e1["cutPieces"][0]["geo"][0]["p"];
  EXPECT_NEAR(rect[1][0].get<double>() - rect[0][0].get<double>(), 120 + 2 * 2.5, 1e-9);
  EXPECT_NEAR(-rect[2][1].get<double>(), 2 * 5 + 6 * pair, 1e-9);

  // Racetrack hearts: the circumference of the heart, not of the pipe.
  EXPECT_NEAR(run("e3", {{"e3_mode", "link"}})["profile"]["pos"].back().get<double>(), 202, 1e-9);
  EXPECT_NEAR(run("e3", {{"e3_mode", "edge"}})["profile"]["pos"].back().get<double>(), 196, 1e-9);
  EXPECT_NEAR(run("e5", {{"e5_mode", "center"}})["profile"]["pos"].back().get<double>(), 96, 1e-9);
}

TEST(ElbowPages, E1SeamLapIsTwentyFiveMillimetresInEitherUnit) {
  EXPECT_EQ(key(run("e1", {}, UNIT_MM), "环缝搭接"), "25.0");
  const Fields mm = fieldsNow("e1", {}, UNIT_MM);
  EXPECT_DOUBLE_EQ(field(mm, "e1_12_seam")->def.number, 25);
  EXPECT_DOUBLE_EQ(field(fieldsNow("e1", {}), "e1_12_seam")->def.number, 2.5);
  // A fresh page switched to millimetres keeps every size.
  const Json back = run("e1", convertUnit({}, UNIT_CM, UNIT_MM), UNIT_MM);
  EXPECT_EQ(key(back, "环缝搭接"), "25.0");
  EXPECT_EQ(key(back, "净周长"), "1200.0");
  EXPECT_EQ(key(back, "中心r"), "304.3");
}

TEST(ElbowPages, E1PartCountsBringTheirOwnFieldsAndDefaults) {
  const Fields f48 = fieldsNow("e1", {{"e1_n", "48"}});
  EXPECT_DOUBLE_EQ(field(f48, "e1_48_P")->def.number, 18);
  EXPECT_DOUBLE_EQ(field(f48, "e1_48_hearts")->def.number, 4);
  EXPECT_EQ(field(f48, "e1_12_P"), nullptr);
  const Json out = run("e1", {{"e1_n", "48"}});
  EXPECT_EQ((*keyRow(out, "全心用料宽"))[1], "4 个心交错套排");
  EXPECT_EQ(out["cutPieces"][0]["label"], "整套（第 1 边页 至 第 18 页）");

  const Fields chord = fieldsNow("e1", {{"e1_mode", "chord"}});
  EXPECT_NE(field(chord, "e1_12_ch"), nullptr);
  EXPECT_EQ(field(chord, "e1_12_arc"), nullptr);
  EXPECT_EQ(field(chord, "e1_12_ch")->label, "实测斜长");
  EXPECT_NE(key(run("e1", {{"e1_mode", "chord"}}), "铁外弧（算出）"), "<none>");
  EXPECT_EQ(key(run("e1"), "铁外弧（算出）"), "<none>");
  // The chord 27.55 of the 12 set is the same elbow as its arc 65, nearly.
  EXPECT_NEAR(std::stod(key(run("e1", {{"e1_mode", "chord"}}), "铁外弧（算出）")), 65, 0.1);
}

TEST(ElbowPages, E1WholeViewCarriesTheSetGeometry) {
  const Json out = run("e1", {{"e1_view", "整套"}, {"e1_12_gap", "3"}});
  EXPECT_FALSE(out.contains("profile"));
  EXPECT_EQ(key(out, "页间排版间距"), "3.00");
  EXPECT_NE(key(out, "整套料长"), "<none>");
  EXPECT_EQ((*keyRow(out, "一套弯头用料宽"))[1], "含页间排版间距");
  EXPECT_EQ(out["figName"], "整套排料（7 页）");
  ASSERT_TRUE(out.contains("cutGeo"));
  EXPECT_EQ(out["cutPieces"][0]["geo"], out["cutGeo"]);
  // Cut records first, then the laps' net lines of every page.
  const Json& nest = out["nestingGeo"];
  const size_t cuts = out["cutGeo"].size();
  EXPECT_EQ(cuts, 7u);  // a page gap leaves every page its own outline
  EXPECT_EQ(nest.size(), cuts + 14);
  for (size_t i = 0; i < nest.size(); ++i) EXPECT_EQ(nest[i]["l"], i < cuts ? "cut" : "bend");
  EXPECT_NE(tip(out).find("另留页间排版间距 3.00（应大于设备割缝宽度）"), std::string::npos);
  EXPECT_NE(tip(out).find("立体里显示整套弯头。"), std::string::npos);

  const Json shared = run("e1", {{"e1_view", "整套"}});
  EXPECT_NE(tip(shared).find("一刀两用、零废料；料长 "), std::string::npos);
  EXPECT_EQ(key(shared, "页间排版间距"), "<none>");
}

TEST(ElbowPages, E1AntiSwellOffsetAddsRowsAndTable) {
  const Json out = run("e1", {{"e1_12_f", "0.6"}});
  EXPECT_EQ((*keyRow(out, "一套弯头用料宽"))[1], "防胀口错缝，按实际排料跨度");
  EXPECT_EQ(out["tables"][0]["title"], "防涨口上下页");
  EXPECT_EQ(out["tables"][0]["head"], Json::array({"站", "防涨口下页", "半页高", "防涨口上页"}));
  const Json& extra = out["profile"]["extras"][6];
  EXPECT_EQ(extra[0][0], "防涨口下页");
  EXPECT_EQ(extra[1][0], "防涨口上页");
  EXPECT_NE(out["list"][6][1].get<std::string>().find(" · 下页 "), std::string::npos);
  EXPECT_NE(tip(out).find("防涨口：切口越深涨得越多"), std::string::npos);
}

TEST(ElbowPages, E1Refusals) {
  const std::string sizes =
      "尺寸对不上|边加心页数至少 "
      "2；周长、铁直径、铁外弧（或实测斜长）都要是正数，环缝搭接和页间排版间距不能为负。";
  expectRefusals("e1", {
                           {{{"e1_12_P", "1"}}, sizes},
                           {{{"e1_12_C", "0"}}, sizes},
                           {{{"e1_12_d", "-1"}}, sizes},
                           {{{"e1_12_seam", "-0.1"}}, sizes},
                           {{{"e1_12_gap", "-1"}}, sizes},
                           {{{"e1_12_arc", "0"}}, sizes},
                           {{{"e1_mode", "chord"}, {"e1_12_ch", "0"}}, sizes},
                           {{{"e1_12_P", "501"}}, "页数太多了|页数最多 500，你填了 501。多半是填错了位数。"},
                           {{{"e1_12_P", "500"}}, ""},
                           {{{"e1_12_P", "7.5"}}, "thrown: 数量必须填整数"},
                           {{{"e1_n", "13"}}, "尺寸对不上|份数只能选 12、16、24、48。"},
                           {{{"e1_12_k", "3"}}, NEGATIVE},
                       });
}

TEST(ElbowPages, E1WarnsWhenTheInnerArcIsGone) {
  // A centre radius below the insulation radius.
  const Json out = run("e1", {{"e1_12_arc", "45"}});
  ASSERT_FALSE(out.contains("err"));
  EXPECT_NE(tip(out).find("<b>注意：</b>中心r "), std::string::npos);
  EXPECT_NE(tip(out).find("，内弧已经挤没了，请核对铁外弧与周长。"), std::string::npos);
}

TEST(ElbowPages, E2SetsAndTheirSteelSizeField) {
  EXPECT_EQ(field(fieldsNow("e2", {}), "e2_12_d")->label, "铁直径");
  EXPECT_EQ(field(fieldsNow("e2", {{"e2_n", "24"}}), "e2_24_Ci")->label, "铁周长");
  EXPECT_EQ(field(fieldsNow("e2", {{"e2_n", "24"}}), "e2_24_d"), nullptr);
  const Fields w = fieldsNow("e2", {{"e2_n", "80"}});
  EXPECT_NE(field(w, "e2_80_Ps"), nullptr);
  EXPECT_EQ(field(w, "e2_80_P"), nullptr);
  EXPECT_EQ(field(w, "e2_80_o")->label, "铁心外宽");
  EXPECT_EQ(field(w, "e2_80_o")->hint, "一节铁心页外侧宽");
  EXPECT_EQ(field(w, "e2_80_i")->label, "铁心内宽");

  const Json out = run("e2");
  EXPECT_EQ(key(out, "中心r"), "57.10");
  EXPECT_EQ(key(out, "弯头角度"), "39.64");
  EXPECT_EQ((*keyRow(out, "弯头角度"))[4], "°");
  EXPECT_EQ((*keyRow(out, "逐段长"))[1], "12 份之一");
  EXPECT_EQ(out["profile"]["name"], "半页宽");
  EXPECT_EQ(out["cutPieces"][0]["label"], "整套（第 1 边页 至 第 5 页）");
  EXPECT_NE(tip(out).find("不知道角度时，直接在钢弯头上量外弧、内弧长度。"), std::string::npos);

  const Json w80 = run("e2", {{"e2_n", "80"}, {"e2_80_Ps", "12"}, {"e2_view", "整套"}});
  EXPECT_EQ(w80["cutPieces"][0]["label"], "整套（第 1 边页 至 第 12 页）");
  EXPECT_EQ(w80["figName"], "整套排料（12 页）");
  EXPECT_EQ(tip(w80).rfind("任意弯 80 份：在钢虾米弯上量<b>一节心页</b>的内侧宽和外侧宽即可。", 0), 0u);
}

TEST(ElbowPages, E2ShorteningRenamesTheRowsAndKeepsTheOldHeights) {
  const Json out = run("e2", {{"e2_n", "48"}});  // the 48 set shortens by 20
  EXPECT_EQ(out["profile"]["name"], "改后半页高");
  EXPECT_EQ(out["profile"]["extras"][0][0][0], "改前");
  const std::string detail = out["list"][0][1];
  EXPECT_NE(detail.find(" · 改前 "), std::string::npos);
}

TEST(ElbowPages, E2Refusals) {
  const std::string sizes =
      "尺寸对不上|页数至少 2；周长、铁尺寸、外弧都要是正数，环缝搭接和页间排版间距不能为负。";
  const std::string setCount =
      "整套页数不对|80 份整套边加心页数须为 2 至 500 的整数，不能自动改动实际下料数量。";
  expectRefusals("e2",
                 {
                     {{{"e2_12_P", "1"}}, sizes},
                     {{{"e2_12_o", "0"}}, sizes},
                     {{{"e2_12_i", "-1"}}, sizes},
                     {{{"e2_n", "24"}, {"e2_24_Ci", "0"}}, sizes},
                     {{{"e2_12_o", "34"}}, "外弧要大于内弧|铁外弧必须比铁内弧大。"},
                     {{{"e2_n", "80"}, {"e2_80_o", "54"}}, "外弧要大于内弧|铁心外宽必须比铁心内宽大。"},
                     {{{"e2_n", "80"}, {"e2_80_Ps", "1"}}, setCount},
                     {{{"e2_n", "80"}, {"e2_80_Ps", "2.5"}}, setCount},
                     {{{"e2_n", "80"}, {"e2_80_Ps", "501"}}, setCount},
                     {{{"e2_n", "80"}, {"e2_80_Ps", "2"}}, ""},
                     // One typo must not rebuild a huge whole set on every keystroke.
                     {{{"e2_12_P", "5000"}}, "页数太多了|页数最多 500，你填了 5000。多半是填错了位数。"},
                     {{{"e2_12_k", "20"}}, NEGATIVE},
                 });
}

TEST(ElbowPages, E3HeartCountDecidesTheModesAndPieces) {
  const PageSpec& e3 = *findPage("e3");
  const Request two{{{"e3_nh", "2"}}, UNIT_CM, "MANUAL"};
  EXPECT_EQ(hiddenModes(e3, "edge", two), std::vector<std::string>{"center"});
  EXPECT_TRUE(hiddenModes(e3, "edge", Request{}).empty());
  // The mode shown must be the one the run computes below.
  EXPECT_EQ(effectiveMode(e3, Request{{{"e3_nh", "2"}, {"e3_mode", "center"}}, UNIT_CM, "MANUAL"}), "link");
  EXPECT_EQ(effectiveMode(e3, Request{{{"e3_nh", "3"}, {"e3_mode", "center"}}, UNIT_CM, "MANUAL"}), "center");

  const Json fell = run("e3", {{"e3_nh", "2"}, {"e3_mode", "center"}});
  EXPECT_EQ(fell["figName"], "接边心页（上：接边侧，下：接中心侧）");
  EXPECT_EQ(pieceSummary(fell), (std::vector<std::string>{"edge×2", "link×2"}));
  const std::string last = "<br><b>2 心没有中心页，已按「接边心页」显示。</b>";
  EXPECT_EQ(tip(fell).substr(tip(fell).size() - last.size()), last);
  EXPECT_EQ((*keyRow(fell, "中心页外弧"))[1], "2 心时为 0");

  const Json three = run("e3", {{"e3_mode", "center"}});
  EXPECT_EQ(three["figName"], "中心页");
  EXPECT_EQ(pieceSummary(three), (std::vector<std::string>{"edge×2", "link×2", "center×1"}));
  EXPECT_EQ(tip(three).find("2 心没有中心页"), std::string::npos);
  EXPECT_EQ(three["profile"]["name"], "中心页半页");
}

TEST(ElbowPages, E3DefaultsAndLabels) {
  const Json out = run("e3", {{"e3_mode", "link"}});
  EXPECT_EQ(key(out, "单边度数"), "19.42");
  EXPECT_EQ(key(out, "心度数"), "51.15");
  EXPECT_EQ(key(out, "近边心弧长"), "19.61");
  EXPECT_EQ(key(out, "中心页外弧"), "19.16");
  EXPECT_EQ(key(out, "心接边位置弧长"), "10.03");
  EXPECT_EQ(key(out, "转弯内r"), "0.00");
  EXPECT_EQ(key(out, "边加口"), "<none>");
  const Json& prof = out["profile"];
  EXPECT_EQ(prof["name"], "接边方向半页心");
  EXPECT_EQ(prof["nameLo"], "接中心心页半页心");
  EXPECT_EQ(prof["firstName"], "首段");
  EXPECT_EQ(prof["labels"][4], "站 小5");
  EXPECT_EQ(prof["tags"][6], "大5");
  EXPECT_EQ(prof["labels"].size(), 11u);
  EXPECT_EQ(out["fig"], "stadium");
  EXPECT_EQ(out["tables"][1]["rows"][5][0], "中5");
  // The heart's station table names its stations plainly, in strip order.
  const Json& heartStations = out["tables"][3]["rows"];
  EXPECT_EQ(heartStations.size(), prof["idx"].size());
  for (size_t k = 0; k < heartStations.size(); ++k)
    EXPECT_EQ(heartStations[k][1], prof["tags"][prof["idx"][k].get<size_t>()]);

  const Json edge = run("e3", {{"e3_ea", "3"}});
  EXPECT_EQ(edge["profile"]["name"], "边高");
  EXPECT_EQ(edge["profile"]["labels"][8], "站 9 外弧");
  EXPECT_DOUBLE_EQ(edge["profile"]["botDrop"].get<double>(), 3);
  EXPECT_EQ(key(edge, "边加口"), "3.00");
  EXPECT_NE(tip(edge).find("<b>边加口</b>：两端边页的端口直边各向外加料 3.00"), std::string::npos);
}

TEST(ElbowPages, E3Refusals) {
  const std::string sizes = "尺寸对不上|边周长、边外弧高要是正数，心页数至少 2，心周长不能小于边周长。";
  expectRefusals(
      "e3", {
                {{{"e3_Cb", "0"}}, sizes},
                {{{"e3_Ch", "195"}}, sizes},
                {{{"e3_He", "0"}}, sizes},
                {{{"e3_nh", "1"}}, sizes},
                {{{"e3_nh", "4"}}, "尺寸对不上|心页数只能选 2、3。"},
                {{{"e3_seam", "-1"}}, "环缝搭接不能为负|请输入 0 或正数，0 表示不留端部搭接。"},
                {{{"e3_ea", "-1"}}, "边加口不能为负|请输入 0 或正数，0 表示不加。"},
                {{{"e3_He", "1"}},
                 "算不出来（原表出现 #NUM!）|边外弧设计过大或过小，或心页数不合适。调整边外弧，或改心页数。"},
                {{{"e3_a", "-5"}}, NEGATIVE},
            });
}

TEST(ElbowPages, E4SuggestsTheOffsetDiameter) {
  EXPECT_EQ(field(fieldsNow("e4", {}), "e4_Dd")->hint, "建议 25.42");
  EXPECT_EQ(field(fieldsNow("e4", {{"e4_Cp", "80"}, {"e4_Ch", "90"}}), "e4_Dd")->hint, "建议 30.46");
  const Json heart = run("e4", {{"e4_mode", "heart"}, {"e4_nh", "3"}});
  EXPECT_EQ(heart["figName"], "心页（整页）");
  EXPECT_EQ(heart["profile"]["name"], "心 2 分之一高");
  EXPECT_EQ(heart["profile"]["tags"][3], "小4");
  EXPECT_EQ(pieceSummary(heart), (std::vector<std::string>{"edge×2", "heart×3"}));
  EXPECT_EQ(key(heart, "边逐段增加长"), "6.00");
  EXPECT_EQ(heart["tables"][0]["title"], "边高（7 站）");
  EXPECT_EQ(heart["tables"][1]["title"], "心 2 分之一高（9 站）");
  expectRefusals("e4",
                 {
                     {{{"e4_Dd", "20"}},
                      "心 4 方向偏直径太小|至少要等于管直径 22.92（建议 "
                      "25.42），再小心加宽会算成负数。现在填的是 20.00。"},
                     {{{"e4_Ch", "70"}}, "尺寸对不上|周长、偏直径、心外弧要是正数，心周长不能小于管周长。"},
                     {{{"e4_nh", "0"}}, "尺寸对不上|周长、偏直径、心外弧要是正数，心周长不能小于管周长。"},
                     {{{"e4_seam", "-1"}}, "环缝搭接不能为负|请输入 0 或正数，0 表示不留端部搭接。"},
                 });
}

TEST(ElbowPages, E5OneHeartCannotBeCut) {
  const Json one = run("e5", {{"e5_nh", "1"}});
  EXPECT_EQ(one["manufacturingError"],
            "心页数为 1 时缺少同时连接两侧边页的完整下料图，请将心页数设为至少 2 再加入工作组");
  EXPECT_FALSE(one.contains("cutPieces"));
  const Json two = run("e5", {{"e5_nh", "2"}, {"e5_ne", "4"}});
  EXPECT_FALSE(two.contains("manufacturingError"));
  EXPECT_EQ(pieceSummary(two), (std::vector<std::string>{"edge×4", "link×2"}));
  const Json link = run("e5", {{"e5_mode", "link"}});
  EXPECT_EQ(link["profile"]["name"], "按接边 2 分之一高");
  EXPECT_EQ(link["profile"]["nameLo"], "接中心 2 分之一高");
  EXPECT_EQ(link["figName"], "接边心页（上：靠边，下：靠中心）");
  EXPECT_EQ(key(link, "参考边度数"), "21");
  EXPECT_EQ(key(link, "参考心度数"), "48");
  expectRefusals("e5", {
                           {{{"e5_Cc", "90"}}, "尺寸对不上|周长、心外弧要是正数，中心页周长不能小于管周长。"},
                           {{{"e5_ne", "0"}}, "尺寸对不上|周长、心外弧要是正数，中心页周长不能小于管周长。"},
                           {{{"e5_ne", "1.5"}}, "thrown: 数量必须填整数"},
                           {{{"e5_seam", "-1"}}, "环缝搭接不能为负|请输入 0 或正数，0 表示不留端部搭接。"},
                       });
}

}  // namespace
}  // namespace sm::catalogue
