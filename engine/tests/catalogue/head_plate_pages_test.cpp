#include <gtest/gtest.h>

#include <cmath>

#include "page_run.hpp"

namespace sm::catalogue {
namespace {

using namespace pagetest;

TEST(HeadPage, DefaultsDrillHolesAndCutThePoleCap) {
  const Json out = run("h1");
  EXPECT_EQ(key(out, "封页总长"), "131.44");
  EXPECT_EQ(key(out, "内圆实际截取长度"), "10.06");
  EXPECT_EQ(key(out, "单页总长（含大头加口）"), "136.44");
  EXPECT_EQ(key(out, "下料页长"), "126.38");
  EXPECT_EQ(key(out, "封页大头宽"), "18.75");
  EXPECT_EQ(key(out, "整页宽"), "19.55");
  EXPECT_EQ(key(out, "孔距"), "12.64");
  // Nine pairs and the one centred hole near the small end.
  EXPECT_EQ(key(out, "每页孔数"), "19");
  EXPECT_EQ((*keyRow(out, "每页孔数"))[4], "");
  EXPECT_EQ(key(out, "小头居中孔"), "2.00");
  EXPECT_EQ(out["figName"], "单瓣下料");
  EXPECT_EQ(out["fig"], "gore");
  EXPECT_EQ(out["list"].size(), 15u);
  EXPECT_EQ(out["list"][0][0], "第 1 段");
  const Json& all = out["tables"][0];
  EXPECT_EQ(all["title"], "全部数据");
  ASSERT_EQ(all["rows"].size(), 16u);
  EXPECT_EQ(all["rows"][15][3], "0");
  const Json& holes = out["tables"][1];
  EXPECT_EQ(holes["title"], "打孔位置（每排两孔，两边相同）");
  EXPECT_EQ(holes["rows"].back(), Json::array({"小头居中", "124.38", "2.00", "—", "居中 1 孔"}));
  EXPECT_EQ(holes["rows"][0][3], "1.40");

  // The workgroup piece is always the cutting page, one per gore.
  ASSERT_EQ(out["cutPieces"].size(), 1u);
  EXPECT_EQ(out["cutPieces"][0]["label"], "封头单瓣下料页");
  EXPECT_EQ(out["cutPieces"][0]["perComponent"], 32);
  // Plain gore: its outline and the open cut line of the inner circle.
  EXPECT_EQ(out["cutGeo"].size(), 2u);
  EXPECT_FALSE(out["cutGeo"][1]["c"].get<bool>());
  const Json cutView = run("h1", {{"h1_view", "下料页"}});
  EXPECT_EQ(cutView["figName"], "下料页（剪内圆 · 大头加口 · 打孔）");
  EXPECT_EQ(cutView["cutGeo"], out["cutPieces"][0]["geo"]);
  EXPECT_NE(tip(cutView).find("<b>居中打一个</b>（那头页窄，两个孔会碰上）。立体显示整套封头。"),
            std::string::npos);
}

TEST(HeadPage, NoHolesWithoutDivisionsOrDiameter) {
  for (const Vals& v : {Vals{{"h1_hn", "0"}}, Vals{{"h1_hd", "0"}}}) {
    const Json out = run("h1", v);
    EXPECT_EQ(key(out, "孔距"), "<none>");
    EXPECT_EQ(key(out, "每页孔数"), "<none>");
    EXPECT_EQ(out["tables"].size(), 1u);
    EXPECT_EQ(out["cutPieces"][0]["perComponent"], 32);
    EXPECT_EQ(tip(out).find("<b>打孔</b>"), std::string::npos);
    // Only the page outline: no circle records.
    for (const auto& r : out["cutPieces"][0]["geo"]) EXPECT_FALSE(r.contains("circ"));
  }
  EXPECT_EQ(run("h1", {{"h1_hn", "0"}, {"h1_view", "下料页"}})["figName"], "下料页（剪内圆 · 大头加口）");
}

TEST(HeadPage, PartCountsBringTheirDefaults) {
  const Fields f18 = fieldsNow("h1", {{"h1_n", "18"}});
  EXPECT_DOUBLE_EQ(field(f18, "h1_18_C")->def.number, 800);
  EXPECT_DOUBLE_EQ(field(f18, "h1_18_N")->def.number, 58);
  EXPECT_EQ(field(f18, "h1_15_C"), nullptr);
  EXPECT_NE(field(f18, "h1_ext"), nullptr);
  EXPECT_EQ(run("h1", {{"h1_n", "18"}})["cutPieces"][0]["perComponent"], 58);
  EXPECT_EQ(tip(run("h1", {{"h1_n", "18"}})).rfind("共 <b>58</b> 页。节点 1 为小头（极点），19 为大头。", 0),
            0u);
}

TEST(HeadPage, Refusals) {
  const std::string sizes = "尺寸对不上|周长和弓高要是正数；页数至少 3。";
  const std::string negative =
      "加口 / 打孔不对|大头加口、打孔直径、孔分份数、孔距边、小头居中孔距端都不能为负。";
  expectRefusals(
      "h1", {
                {{{"h1_15_C", "0"}}, sizes},
                {{{"h1_15_h", "-1"}}, sizes},
                {{{"h1_15_N", "2"}}, sizes},
                {{{"h1_15_N", "2001"}}, "页数太多了|页数最多 2000，你填了 2001。多半是填错了位数。"},
                {{{"h1_hn", "201"}}, "孔分份数太多了|孔分份数最多 200，你填了 201。多半是填错了位数。"},
                {{{"h1_ext", "-1"}}, negative},
                {{{"h1_hd", "-0.1"}}, negative},
                {{{"h1_hn", "-1"}}, negative},
                {{{"h1_hg", "-1"}}, negative},
                {{{"h1_ht", "-1"}}, negative},
                {{{"h1_15_hole", "200"}},
                 "内圆直径太大|内圆直径 200.00 已经超过罐口直径 190.99，剪不出极帽孔。填 0 表示不留极帽。"},
                {{{"h1_15_hole", "0"}}, ""},
                // A small end narrowed past its edge allowance would cross itself.
                {{{"h1_15_nw", "1"}},
                 "小头改小太大|小头改小 1.00 超过了口 "
                 "0.40，小头两条边会交叉，剪不出下料页。请把小头改小减到不大于口。"},
                {{{"h1_15_nw", "0.4"}}, ""},
                // A negative diameter would put the cut line ahead of the pole.
                {{{"h1_15_hole", "-20"}}, "内圆直径不对|内圆直径不能为负；填 0 表示不留极帽。"},
                // The shortest chord of the default head's meridian is 7.3357:
                // a compensation below minus that makes a segment negative.
                {{{"h1_15_st", "-7.4"}},
                 "每段加长不对|每段加长 -7.40 使某一段轴线段长不大于 0，剪不出下料页。有误差改 0。"},
                {{{"h1_15_st", "-7.3"}}, ""},
                {{{"h1_n", "11"}}, "尺寸对不上|份数只能选 10、12、15、18、20。"},
            });
}

TEST(CirclePage, TheSameNumberReadsAsCircumferenceOrDiameter) {
  const Json byC = run("h2");
  EXPECT_EQ(key(byC, "直径"), "31.83");
  EXPECT_EQ(key(byC, "周长"), "100.00");
  EXPECT_EQ(key(byC, "半径"), "15.92");
  EXPECT_EQ((*keyRow(byC, "半径"))[4], "");
  EXPECT_EQ(key(byC, "面积"), "795.77");
  EXPECT_EQ((*keyRow(byC, "面积"))[4], "cm²");
  EXPECT_EQ((*keyRow(run("h2", {}, UNIT_MM), "面积"))[4], "mm²");
  EXPECT_FALSE(byC.contains("solid"));
  const Json byD = run("h2", {{"h2_by", "按直径"}});
  EXPECT_EQ(key(byD, "周长"), "314.16");
  EXPECT_EQ(key(byD, "面积"), "7853.98");
  EXPECT_EQ(fieldsNow("h2", {{"h2_by", "按直径"}})[1].label, "直径");
  EXPECT_EQ(fieldsNow("h2", {})[1].label, "周长");

  // One closed record: the true circle and its 72-gon closed on its first point.
  const Json& rec = byD["cutGeo"][0];
  EXPECT_TRUE(rec["c"].get<bool>());
  EXPECT_EQ(rec["circ"], Json::array({0.0, 0.0, 50.0}));
  ASSERT_EQ(rec["p"].size(), 73u);
  EXPECT_NEAR(rec["p"][72][0].get<double>(), 50, 1e-9);
  EXPECT_NEAR(rec["p"][72][1].get<double>(), 0, 1e-9);
  for (const auto& p : rec["p"]) EXPECT_NEAR(std::hypot(p[0].get<double>(), p[1].get<double>()), 50, 1e-9);
  EXPECT_EQ(byD["cutPieces"][0]["label"], "正圆");
  expectRefusals("h2", {{{{"h2_v", "0"}}, "数值不对|周长或直径必须大于 0。"},
                        {{{"h2_v", "-3"}, {"h2_by", "按直径"}}, "数值不对|周长或直径必须大于 0。"}});
}

TEST(VariablePlatePage, PlatesAndAlignment) {
  const Json out = run("v6");
  EXPECT_EQ(key(out, "总宽"), "40.00");
  EXPECT_EQ(key(out, "总长"), "50.00");
  EXPECT_EQ(key(out, "有效板数"), "2");
  EXPECT_EQ(out["list"][2], Json::array({"3 号板", "宽 × 长", "不显示"}));
  EXPECT_EQ(out["cutGeo"][0]["p"].size(), 4u);
  EXPECT_EQ(out["cutPieces"][0]["label"], "合并平板");

  const Vals shorter = {{"v6_l2", "30"}};
  EXPECT_EQ(run("v6", shorter)["cutGeo"][0]["p"].size(), 8u);
  for (const char* older : {"一头齐", "一头对齐"}) {
    Vals v = shorter;
    v["v6_align"] = older;
    const Json end = run("v6", v);
    EXPECT_EQ(end["cutGeo"][0]["p"].size(), 6u) << older;
    EXPECT_EQ((*keyRow(end, "总长"))[1], "最长板长（同一端对齐）");
    EXPECT_NE(tip(end).find("三块板同一端对齐、端头齐平"), std::string::npos);
  }
  const std::string bad = "平板尺寸不对|每块板要么长和宽都大于 0，要么长和宽都填 0；至少一块不能为 0。";
  expectRefusals("v6", {{{{"v6_w3", "0"}, {"v6_l3", "50"}}, bad},
                        {{{"v6_w1", "0"}, {"v6_l1", "0"}, {"v6_w2", "0"}, {"v6_l2", "0"}}, bad},
                        {{{"v6_w1", "-5"}}, bad},
                        {{{"v6_w3", "10"}, {"v6_l3", "10"}}, ""}});
}

TEST(TrianglePage, SolvesFromAnyThreeValues) {
  // Nothing stored: the page seeds 50, 40, 30 before its first run.
  const Json first = run("v7");
  EXPECT_EQ(key(first, "E 角"), "90.00");
  EXPECT_EQ(key(first, "F 角"), "53.13");
  EXPECT_EQ(key(first, "G 角"), "36.87");
  const Json& rows = first["tables"][0]["rows"];
  EXPECT_EQ(rows[0], Json::array({"A 边", "E 角对边", "50.00", "已知"}));
  EXPECT_EQ(rows[3], Json::array({"E 角", "A 边对角", "90.00°", "推算"}));
  EXPECT_NEAR(first["tri"]["F"].get<double>(), 53.13010235415598, 1e-9);
  // Vertices E, F, G with G above the base (y down).
  const Json& p = first["cutGeo"][0]["p"];
  EXPECT_EQ(p[1], Json::array({30.0, 0.0}));
  EXPECT_NEAR(p[2][0].get<double>(), 0, 1e-9);
  EXPECT_NEAR(p[2][1].get<double>(), -40, 1e-9);

  // The drawn outline has the solved sides: A faces E at the origin, and so on.
  const Json asa = run("v7", {{"v7_C", "70"}, {"v7_E", "35"}, {"v7_F", "65"}});
  const Json& q = asa["cutGeo"][0]["p"];
  auto dist = [&q](int i, int j) {
    return std::hypot(q[i][0].get<double>() - q[j][0].get<double>(), q[i][1].get<double>() - q[j][1].get<double>());
  };
  EXPECT_NEAR(dist(1, 2), asa["tri"]["A"].get<double>(), 1e-9);
  EXPECT_NEAR(dist(0, 2), asa["tri"]["B"].get<double>(), 1e-9);
  EXPECT_NEAR(dist(0, 1), 70, 1e-9);
  // Law of sines, worked by hand: A = 70 sin 35° / sin 80°.
  EXPECT_NEAR(asa["tri"]["A"].get<double>(), 70 * std::sin(35 * M_PI / 180) / std::sin(80 * M_PI / 180), 1e-9);

  const Json sas = run("v7", {{"v7_B", "40"}, {"v7_C", "30"}, {"v7_E", "90"}});
  EXPECT_EQ(key(sas, "A 边"), "50.00");
  EXPECT_EQ(sas["tables"][0]["rows"][0][3], "推算");
  EXPECT_EQ(sas["tables"][0]["rows"][3][3], "已知");
  // Two sides and an angle facing one of them: the acute answer with a warning.
  const Json two = run("v7", {{"v7_A", "30"}, {"v7_B", "40"}, {"v7_E", "40"}});
  EXPECT_NE(tip(two).find("<br><b>两边一角有两组解，当前按锐角解计算；另一组 E="), std::string::npos);

  expectRefusals(
      "v7",
      {
          {{{"v7_A", "50"}, {"v7_B", "40"}},
           "还差 1 个数字|A/B/C 边和 E/F/G 角中任意填 3 个有效数值，系统会算出另外 3 个；当前还缺 1 个。"},
          {{{"v7_A", ""}, {"v7_B", "abc"}},
           "还差 3 个数字|A/B/C 边和 E/F/G 角中任意填 3 个有效数值，系统会算出另外 3 个；当前还缺 3 个。"},
          {{{"v7_E", "60"}, {"v7_F", "60"}, {"v7_G", "60"}},
           "三个角定不了大小|三个角只能定形状、定不了大小；至少还要填一条边"},
          {{{"v7_A", "50"}, {"v7_B", "40"}, {"v7_C", "30"}, {"v7_E", "10"}},
           "同时填多了|同时填写超过 3 个有效值，请保留 3 个基准值"},
          {{{"v7_A", "1"}, {"v7_B", "2"}, {"v7_C", "5"}},
           "这组数据组不成三角形|任意两条边加起来必须大于第三条边"},
          {{{"v7_A", "-1"}, {"v7_B", "4"}, {"v7_C", "3"}}, "这组数据组不成三角形|A 边必须大于 0"},
      });
}

}  // namespace
}  // namespace sm::catalogue
