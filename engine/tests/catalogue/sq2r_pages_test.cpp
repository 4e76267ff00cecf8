// Square-to-round pages: defaults, checks in order, machining modes.
#include <cmath>
#include <fstream>
#include <random>

#include "../cli/cli_run.hpp"
#include "../kernel/polygon_checks.hpp"
#include "run_helpers.hpp"
#include "sheetmetal/kernel/sq2r.hpp"

namespace sm::catalogue::testing {
namespace {

TEST(Sq2rPages, S1DefaultsAreSymmetric) {
  const Json out = runJson("s1");
  EXPECT_EQ(keyValue(out, "长三角中垂线"), "100.00");
  EXPECT_EQ(keyValue(out, "宽三角中垂线"), "100.00");
  EXPECT_EQ(keyValue(out, "平分数"), "78.54");
  EXPECT_EQ(keyValue(out, "分份"), "2 片");
  EXPECT_EQ(keyValue(out, "方口角豁口"), "47.4°");
  const Json& list = out["list"];
  ASSERT_EQ(list.size(), 6u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list[i][2], list[5 - i][2]) << i;
  EXPECT_EQ(list[0][0], "长方向最长斜线");
  EXPECT_EQ(list[5][0], "宽方向一长");
  EXPECT_EQ(list[3][1], "54°");
  EXPECT_EQ(out["cutPieces"].size(), 2u);
  EXPECT_EQ(out["cutPieces"][1]["id"], "piece-2");
  EXPECT_EQ(out["cutPieces"][1]["label"], "第 2 片");
  EXPECT_EQ(out["fig2Name"], "俯视图（一角编号）");
}

TEST(Sq2rPages, S1ThirtySixPartsNameTheWidthLinesByRank) {
  const Json out = runJson("s1", {{"s1_n", "36"}, {"s1_parts", "8"}});
  const Json& list = out["list"];
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list[9][0], "宽方向最长斜线");
  EXPECT_EQ(list[5][0], "宽方向五长");
  EXPECT_EQ(keyValue(out, "平分数"), "43.63");
  EXPECT_EQ(out["cutPieces"].size(), 8u);
}

TEST(Sq2rPages, ChecksComeInOrder) {
  expectChecks("s1", {{{{"s1_L", "0"}}, "尺寸对不上"},
                      {{{"s1_L", "0.01"}}, ""},
                      {{{"s1_C", "-1"}, {"s1_parts", "3"}}, "尺寸对不上"},
                      {{{"s1_parts", "3"}}, "分份不对"},
                      {{{"s1_parts", "4"}}, ""},
                      {{{"s1_parts", "3"}, {"s1_ard", "-1"}}, "分份不对"},
                      {{{"s1_ard", "-0.01"}}, "加口 / 豁口不对"},
                      {{{"s1_ard", "0"}, {"s1_lap", "0"}, {"s1_asq", "0"}, {"s1_md", "0"}}, ""},
                      {{{"s1_md", "-0.1"}}, "加口 / 豁口不对"},
                      {{{"s1_ma", "90"}}, "加口 / 豁口不对"},
                      {{{"s1_ma", "89.9"}}, ""},
                      {{{"s1_ma", "0"}}, "加口 / 豁口不对"},
                      {{{"s1_ma", "0.5"}}, ""}});
  // The circle centre may pass the near side by up to one radius (r = 100).
  expectChecks("s2", {{{{"s2_H", "0"}}, "尺寸对不上"},
                      {{{"s2_parts", "5"}}, "分份不对"},
                      {{{"s2_lap", "-1"}}, "加口 / 豁口不对"},
                      {{{"s2_e", "-200.01"}}, "外偏距太负"},
                      {{{"s2_e", "-199.9"}}, ""},
                      {{{"s2_e", "-100.01"}}, ""},
                      {{{"s2_e", "-200.01"}, {"s2_ma", "95"}}, "加口 / 豁口不对"}});
}

TEST(Sq2rPages, MachiningModeDecidesMarkersAndTexts) {
  const Json manual = runJson("s1");
  const Json autoOut = runJson("s1", {}, UNIT_CM, "AUTO");
  EXPECT_EQ(manual["figName"], "2 片展开 · 分线图（手工）");
  EXPECT_EQ(autoOut["figName"], "2 片展开 · 豁口图（等离子）");
  EXPECT_EQ(manual["tables"][0]["rows"][0][3], "—");
  const std::string marks = autoOut["tables"][0]["rows"][0][3];
  EXPECT_NE(marks, "0 个");
  EXPECT_NE(marks.find(" 个"), std::string::npos);
  EXPECT_NE(autoOut["tip"].get<std::string>().find("圆口每条分份线端头切 0.50 深 10° 豁口"),
            std::string::npos);
  EXPECT_GT(autoOut["cutGeo"][0]["p"].size(), manual["cutGeo"][0]["p"].size());
}

TEST(Sq2rPages, LargeCircleExplainsTheOverlappingCorner) {
  const Json out = runJson("s1", {{"s1_L", "100"}, {"s1_W", "100"}, {"s1_C", "1000"}});
  ASSERT_EQ(errTitle(out), "");
  const std::string tip = out["tip"];
  EXPECT_NE(tip.find("<b>注意：</b>本例圆比方口大"), std::string::npos);
  EXPECT_EQ(runJson("s1")["tip"].get<std::string>().find("注意："), std::string::npos);
}

TEST(Sq2rPages, S2DefaultsGiveThreeEqualHeights) {
  const Json out = runJson("s2");
  EXPECT_EQ(keyValue(out, "长三角高"), "120.00");
  EXPECT_EQ(keyValue(out, "短端宽三角斜长"), "120.00");
  EXPECT_EQ(keyValue(out, "宽三角斜长"), "120.00");
  EXPECT_EQ(keyValue(out, "36 分之一"), "17.45");
  const Json& list = out["list"];
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list[0][0], "长端长1");
  EXPECT_EQ(list[5][0], "长端宽5");
  EXPECT_EQ(list[5][1], "50°");
  EXPECT_EQ(list[19][0], "短端长1");
  EXPECT_EQ(list[19][1], "0°");
  EXPECT_EQ(out["fig2Name"], "俯视图（上半编号）");
}

// Each material-list row is the true length from a square corner to the
// circle point at its angle, measured on the solid itself.
double cornerToCircle(double dx, double halfW, double r, double H, double phiDeg) {
  const double phi = phiDeg * M_PI / 180;
  return std::hypot(std::hypot(dx - r * std::sin(phi), halfW - r * std::cos(phi)), H);
}

double rowLength(const Json& row) { return std::stod(row[2].get<std::string>()); }
double rowAngle(const Json& row) { return std::stod(row[1].get<std::string>()); }

TEST(Sq2rPages, ListRowsAreCornerToCirclePointLengths) {
  const double L = 600, W = 400, H = 150, C = 1000, r = C / (2 * M_PI);
  const Json s1 = runJson("s1", {{"s1_L", "600"}, {"s1_W", "400"}, {"s1_H", "150"}, {"s1_C", "1000"}});
  const Json& list = s1["list"];
  ASSERT_EQ(list.size(), 6u);
  const char* names[] = {"长方向最长斜线", "长方向二长", "长方向三长",
                         "宽方向三长",     "宽方向二长", "宽方向一长"};
  const double angles[] = {0, 18, 36, 54, 72, 90};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(list[i][0], names[i]);
    EXPECT_EQ(rowAngle(list[i]), angles[i]);
    EXPECT_NEAR(rowLength(list[i]), cornerToCircle(L / 2, W / 2, r, H, angles[i]), 0.006) << i;
  }
  EXPECT_NEAR(std::stod(keyValue(s1, "长三角中垂线")), std::hypot(W / 2 - r, H), 0.006);
  EXPECT_NEAR(std::stod(keyValue(s1, "宽三角中垂线")), std::hypot(L / 2 - r, H), 0.006);

  // s2: circle edge 30 from the near short side, so a = r + 30, b = L - a.
  const double a = r + 30, b = L - a;
  const Json s2 =
      runJson("s2", {{"s2_L", "600"}, {"s2_W", "400"}, {"s2_H", "150"}, {"s2_C", "1000"}, {"s2_e", "30"}});
  const Json& rows = s2["list"];
  ASSERT_EQ(rows.size(), 20u);
  for (size_t i = 0; i < 20; ++i) {
    const double dx = i < 10 ? b : a;  // far side first, then near side
    EXPECT_NEAR(rowLength(rows[i]), cornerToCircle(dx, W / 2, r, H, rowAngle(rows[i])), 0.006)
        << rows[i][0].get<std::string>();
  }
  EXPECT_EQ(rows[10][0], "短端宽1");
  EXPECT_EQ(rowAngle(rows[10]), 90);
  EXPECT_NEAR(std::stod(keyValue(s2, "扁后短二分之一长")), a, 0.006);
  EXPECT_NEAR(std::stod(keyValue(s2, "扁后长二分之一长")), b, 0.006);
  EXPECT_NEAR(std::stod(keyValue(s2, "短端宽三角斜长")), std::hypot(30, H), 0.006);
}

TEST(Sq2rPages, MillimetresShowOneDecimal) {
  const Json out =
      runJson("s1", {{"s1_L", "5000"}, {"s1_W", "5000"}, {"s1_H", "1000"}, {"s1_C", "15708"}}, UNIT_MM);
  EXPECT_EQ(keyValue(out, "长三角中垂线"), "1000.0");
}

// Every closed cut outline of an answer, as a polygon without its closing point.
std::vector<sm::kernel::Polyline> cutOutlines(const Json& out) {
  std::vector<sm::kernel::Polyline> rings;
  for (const auto& r : out.value("cutGeo", Json::array())) {
    if (r["l"] != "cut" || r["c"] != true || r.contains("circ")) continue;
    sm::kernel::Polyline ring;
    for (const auto& p : r["p"]) ring.push_back({p[0].get<double>(), p[1].get<double>()});
    if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    rings.push_back(ring);
  }
  return rings;
}

// A V notch beside a corner narrower than its own flank used to cut through
// the neighbouring edge.
TEST(Sq2rPages, CutOutlinesStaySimpleWhereNotchesMeetNarrowCorners) {
  const Vals reported = {{"s2_C", "421.46"},   {"s2_L", "269.94"},   {"s2_W", "196.01"},
                         {"s2_H", "73.077"},   {"s2_ard", "5.3541"}, {"s2_lap", "2.2017"},
                         {"s2_asq", "5.7601"}, {"s2_md", "0.64898"}, {"s2_ma", "10.976"}};
  const Json out = runJson("s2", reported, UNIT_MM, "AUTO");
  ASSERT_FALSE(out.contains("err")) << out["err"];
  for (const auto& ring : cutOutlines(out)) EXPECT_TRUE(sm::kernel::testing::isSimplePolygon(ring));
}

std::string numberText(double v) {
  char t[32];
  std::snprintf(t, sizeof t, "%.5g", v);
  return t;
}

Json ringOf(const sm::kernel::Polyline& points) {
  Json ring = Json::array();
  for (const auto& p : points) ring.push_back({p[0], p[1]});
  return ring;
}

// Random transitions through the pages (both units, both machining modes,
// every part count) and through the development itself, the round often
// wider than the square and, for s2, sticking out past the near short side.
// shapely judges what was cut: simple outlines, no segment a machine cannot
// follow, and the whole net inside its allowances but for the marker notches.
TEST(Sq2rPages, RandomTransitionsCutCleanOutlinesAroundTheirNet) {
  sm::cli::test::TempFolder folder;
  std::mt19937 rng(23);
  auto between = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  int saved = 0;
  // Numbered files: a name carrying every input would pass the file system's
  // length limit, and that case would go unchecked.
  auto save = [&](const std::string& name, double mm, const Json& outlines) {
    std::ofstream file(folder.file(std::to_string(saved++) + ".json"));
    file << Json{{"name", name}, {"mm", mm}, {"outlines", outlines}}.dump();
    ASSERT_TRUE(file.good()) << name;
  };
  const char* const parts[] = {"1", "2", "4", "8"};
  int pages = 0;
  for (int i = 0; i < 240; ++i) {
    const std::string k = i % 2 ? "s2" : "s1";
    const bool cm = i / 2 % 2;
    const std::string machining = i / 4 % 2 ? "AUTO" : "MANUAL";
    const double unit = cm ? 10 : 1;  // millimetres per unit
    const double L = between(100, 600), W = between(100, 600), C = between(200, 3.5 * std::max(L, W));
    const double r = C / (2 * 3.14159265358979);
    Vals v = {{k + "_L", numberText(L / unit)},
              {k + "_W", numberText(W / unit)},
              {k + "_H", numberText(between(40, 400) / unit)},
              {k + "_C", numberText(C / unit)},
              {k + "_ard", numberText(between(0, 8) / unit)},
              {k + "_lap", numberText(between(0, 6) / unit)},
              {k + "_asq", numberText(between(0, 8) / unit)},
              {k + "_md", numberText(between(0, 1.5) / unit)},
              {k + "_ma", numberText(between(5, 40))},
              {k + "_parts", parts[i / 8 % 4]}};
    if (k == "s2") v[k + "_e"] = numberText(between(-1.5, 1) * r / unit);
    std::string name = k + "-" + std::to_string(i);
    for (const auto& [id, text] : v) name += " " + id + "=" + text;
    Json out;
    try {
      out = runJson(k, v, cm ? UNIT_CM : UNIT_MM, machining);
    } catch (const std::exception& e) {
      // Seams facing each other across a gap narrower than their laps.
      EXPECT_STREQ(e.what(), sm::kernel::LAPS_OVERLAP) << name;
      continue;
    }
    if (out.contains("err")) continue;
    ++pages;
    Json outlines = Json::array();
    for (const auto& ring : cutOutlines(out)) outlines.push_back({{"p", ringOf(ring)}});
    save(name + " " + machining, unit, outlines);
  }
  EXPECT_GT(pages, 120);

  auto develop = [&](const std::string& name, const sm::kernel::SqPiecesInput& in) {
    sm::kernel::SqDevelopment dev;
    try {
      dev = sm::kernel::sqPieces(in);
    } catch (const sm::kernel::KernelError&) {
      return;  // the notch and lap sentences have tests of their own
    }
    const double notch = in.mark ? in.mark->d * in.mark->d * std::tan(in.mark->ang * sm::kernel::RAD / 2) : 0;
    Json outlines = Json::array();
    for (const auto& piece : dev.pieces) {
      sm::kernel::Polyline points, centres, divisions;
      for (const auto& o : piece.outline) points.push_back(o.p);
      // A V's opening: the points on either side of its apex (the first may
      // have merged into the outline point it fell on).
      const std::size_t M = points.size();
      for (std::size_t k = 0; k < M; ++k)
        if (piece.outline[k].apex)
          centres.push_back(
              sm::kernel::P2::mul(sm::kernel::P2::add(points[(k + M - 1) % M], points[(k + 1) % M]), 0.5));
      for (std::size_t c = 1; c + 1 < piece.ci.size(); ++c)  // the seam ends carry none
        if (dev.V[piece.ci[c]].div) divisions.push_back(piece.fp.at(piece.ci[c]));
      Json o = {{"p", ringOf(points)}, {"net", ringOf(piece.net)}, {"notches", piece.marks * notch}};
      if (in.mark && in.mark->d > 0)
        o["marks"] = {{"centres", ringOf(centres)},
                      {"divisions", ringOf(divisions)},
                      {"d", in.mark->d},
                      {"ang", in.mark->ang},
                      {"allowance", in.aRd}};
      outlines.push_back(o);
    }
    const Json mark = in.mark ? Json{{"d", in.mark->d}, {"ang", in.mark->ang}} : Json();
    save(name + " " +
             Json{{"x0", in.x0},
                  {"x1", in.x1},
                  {"W", in.W},
                  {"H", in.H},
                  {"r", in.r},
                  {"n", in.n},
                  {"parts", in.parts},
                  {"aSq", in.aSq},
                  {"aRd", in.aRd},
                  {"lap", in.lap},
                  {"mark", mark}}
                 .dump(),
         1, outlines);
  };
  // A round wider than its square and past its near side, a narrow lap
  // beside a wide round allowance: the mitre at the seam slid past the next
  // circle step and that step's allowance ran back over the net.
  sm::kernel::SqPiecesInput foldBack;
  foldBack.x0 = 30.023541839165105;
  foldBack.x1 = 367.78182118791887;
  foldBack.W = 110.51321144147066;
  foldBack.H = 164.22028896855005;
  foldBack.r = 102.35729556149248;
  foldBack.n = 36;
  foldBack.parts = 4;
  foldBack.aSq = 6.8489118944324385;
  foldBack.aRd = 6.141116976221351;
  foldBack.lap = 1.621496030836572;
  develop("fold-back", foldBack);
  for (int i = 0; i < 240; ++i) {
    sm::kernel::SqPiecesInput in;
    const double L = between(100, 600);
    in.W = between(100, 600);
    in.H = i < 160 ? between(40, 400) : between(5, 25);  // the last ones nearly flat
    in.r = between(30, 1.75 * std::max(L, in.W));
    const double a = i % 2 ? L / 2 : in.r + between(-1.9, 1) * in.r;  // centred, or eccentric
    in.x0 = -a;
    in.x1 = L - a;
    in.n = i % 2 && i / 2 % 2 ? 20 : 36;
    in.parts = std::stoi(parts[i / 4 % 4]);
    in.aSq = between(0, 8);
    in.aRd = between(0, 8);
    in.lap = between(0, 6);
    if (i / 16 % 2 || i >= 160) in.mark = sm::kernel::SqMark{between(0, 1.5), between(5, 40)};
    develop("development-" + std::to_string(i), in);
  }
  const std::string checks = std::string(SM_SOURCE_DIR) + "/engine/tests/outside/outline_checks.py";
  const auto outside =
      sm::cli::test::runShell("/usr/bin/python3 " + checks + " " + folder.path.string() + " 2>&1");
  EXPECT_EQ(outside.status, 0) << outside.out;
}

}  // namespace
}  // namespace sm::catalogue::testing
