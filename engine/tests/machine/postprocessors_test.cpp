/*
 * Checks program, which turns a list of CutPath values and a JSON configuration into a machine
 * program with CRLF line ends, and customProfile, which validates and normalises a user profile.
 * Paths come from the machine_fixtures builders. The stock box in the configuration is the
 * reference for the start corner, and coordinates are written relative to it, mirrored where the
 * corner needs it. The tests cover the generic header and moves, arc direction and I/J modes under
 * mirroring, rounding to 0.001 mm, the extra words of each built-in profile, the CAM format in
 * relative tenths with arcs cut into chords, and the refusals.
 */
#include "sheetmetal/machine/postprocessors.hpp"

#include <gtest/gtest.h>

#include "machine_fixtures.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace {

using namespace sm::machine;
using namespace machine_fixtures;
using Json = nlohmann::json;

// This is the box of the 100 mm square at (10, 10), so the square's lower-left corner maps to
// machine (0, 0).
const Json BOX = {{"minX", 10}, {"minY", 10}, {"maxX", 110}, {"maxY", 110}};

std::string refusal(const std::vector<CutPath>& paths, const Json& config) {
  try {
    program(paths, config);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// From bottom-left the square is written shifted by (-10, -10). From top-right both axes are
// mirrored against the box, so corner (10, 10) becomes (100, 100) and the path runs the other way
// round. Each G1 carries the feed: 1200 by default, and 1500.5 printed as given.
TEST(Program, GenericSquareFromTheBoxCorner) {
  EXPECT_EQ(program({square(10, 10, 100)}, {{"stock", BOX}}),
            "G21\r\nG90\r\nG17\r\nM5\r\n(PATH 1)\r\nG0 X0.000 Y0.000\r\nM3\r\n"
            "G1 X100.000 Y0.000 F1200\r\nG1 X100.000 Y100.000 F1200\r\nG1 X0.000 Y100.000 F1200\r\n"
            "G1 X0.000 Y0.000 F1200\r\nM5\r\nM30\r\n");
  EXPECT_EQ(program({square(10, 10, 100)}, {{"stock", BOX}, {"startCorner", "top-right"}, {"speed", 1500.5}}),
            "G21\r\nG90\r\nG17\r\nM5\r\n(PATH 1)\r\nG0 X100.000 Y100.000\r\nM3\r\n"
            "G1 X0.000 Y100.000 F1500.5\r\nG1 X0.000 Y0.000 F1500.5\r\nG1 X100.000 Y0.000 F1500.5\r\n"
            "G1 X100.000 Y100.000 F1500.5\r\nM5\r\nM30\r\n");
}

// A half-circle hole: the arc turns the other way only when one axis is mirrored.
TEST(Program, ArcDirectionAndCentreModes) {
  // This path is a counter-clockwise arc from (40, 50) to (60, 50) about (50, 50), then a line
  // back. From bottom-left the start is (30, 40) and the centre (40, 40), so relative I/J is
  // centre minus start, (10, 0).
  const CutPath hole = path({arc({40, 50}, {60, 50}, {50, 50}, false), line({60, 50}, {40, 50})});
  struct Case {
    const char* corner;
    const char* mode;
    const char* arcLine;
  };
  // Mirroring one axis (bottom-right or top-left) turns G3 into G2 and flips the sign of that
  // axis's offset; at bottom-right x' = 110 - x gives I = 60 - 70 = -10. Mirroring both axes
  // (top-right) keeps G3.
  const Case cases[] = {
      {"bottom-left", "relative", "G3 X50.000 Y40.000 I10.000 J0.000 F1200"},
      {"bottom-left", "absolute", "G3 X50.000 Y40.000 I40.000 J40.000 F1200"},
      {"bottom-right", "relative", "G2 X50.000 Y40.000 I-10.000 J0.000 F1200"},
      {"top-left", "relative", "G2 X50.000 Y60.000 I10.000 J0.000 F1200"},
      {"top-right", "absolute", "G3 X50.000 Y60.000 I60.000 J60.000 F1200"},
  };
  for (const Case& c : cases) {
    const std::string text =
        program({hole}, {{"stock", BOX}, {"startCorner", c.corner}, {"arcCenterMode", c.mode}});
    EXPECT_NE(text.find(std::string("\r\n") + c.arcLine + "\r\n"), std::string::npos) << c.corner << "\n"
                                                                                      << text;
  }
}

Json withMode(Json config, const char* mode) {
  config["arcCenterMode"] = mode;
  return config;
}

// Absolute I/J are declared in the header: a controller reads them as offsets
// from the arc's start otherwise. Relative programs carry no mode word.
TEST(Program, AbsoluteCentresAreDeclaredInTheHeader) {
  const CutPath hole = path({arc({40, 50}, {60, 50}, {50, 50}, false), line({60, 50}, {40, 50})});
  struct Case {
    Json config;
    const char* head;
  };
  const Json laser = {{"postprocessor", "laser-generic"}, {"power", 500}, {"powerMaximum", 1000}};
  // G90.1 follows G17, and only in absolute mode, for both the generic plasma and the
  // laser-generic headers.
  const Case cases[] = {
      {{{"arcCenterMode", "absolute"}}, "G21\r\nG90\r\nG17\r\nG90.1\r\nM5\r\n(PATH 1)"},
      {{{"arcCenterMode", "relative"}}, "G21\r\nG90\r\nG17\r\nM5\r\n(PATH 1)"},
      {withMode(laser, "absolute"), "G21\r\nG90\r\nG17\r\nG90.1\r\nM5\r\n(PATH 1)"},
      {withMode(laser, "relative"), "G21\r\nG90\r\nG17\r\nM5\r\n(PATH 1)"},
  };
  for (const Case& c : cases) {
    Json config = c.config;
    config["stock"] = BOX;
    const std::string text = program({hole}, config);
    EXPECT_EQ(text.substr(0, std::string(c.head).size()), c.head) << config.dump();
  }
}

TEST(Program, CoordinatesRoundLikeToFixedWithTinyValuesAsZero) {
  const CutPath p = path({line({0, 0}, {2.0625, 0.0625}), line({2.0625, 0.0625}, {-0.0625, 0.0004999}),
                          line({-0.0625, 0.0004999}, {-0.0004, 1})});
  // The stock corner is (0, 0), so no shift applies. Exact binary halves round away from zero
  // (2.0625 to 2.063, -0.0625 to -0.063), and 0.0004999 and -0.0004 both print as 0.000 without a
  // minus sign.
  const std::string text = program({p}, {{"stock", {{"minX", 0}, {"minY", 0}}}, {"speed", 900}});
  EXPECT_NE(text.find("G1 X2.063 Y0.063 F900\r\nG1 X-0.063 Y0.000 F900\r\nG1 X0.000 Y1.000 F900\r\n"),
            std::string::npos)
      << text;
}

TEST(Program, ProfileExtras) {
  const Json base = {{"stock", BOX}};
  Json q = base;
  q["postprocessor"] = "plasma-qtplasmac";
  // QtPlasmaC writes its own header, takes the feed from a HAL parameter instead of F words, and
  // turns the torch on with M3 $0 S1.
  const std::string qt = program({square(10, 10, 100)}, q);
  EXPECT_EQ(qt.substr(0, qt.find("(PATH 1)")),
            "G21\r\nG40\r\nG49\r\nG64 P0.1\r\nG80\r\nG90\r\nG92.1\r\nG94\r\nG97\r\nG17\r\nM5 $0\r\nG91.1\r\n"
            "F#<_hal[plasmac.cut-feed-rate]>\r\n");
  EXPECT_EQ(qt.find(" F1200"), std::string::npos);
  EXPECT_NE(qt.find("M3 $0 S1\r\nG1 X100.000 Y0.000\r\n"), std::string::npos);

  Json h = base;
  h["postprocessor"] = "plasma-hypertherm";
  // Hypertherm is refused until arcCenterMode is given. With it, the program has no F words, opens
  // with its own header and ends with M08 and M02.
  EXPECT_EQ(refusal({square(10, 10, 100)}, h), "请按 Phoenix 的 EIA I/J 设置明确选择圆心模式");
  h["arcCenterMode"] = "relative";
  const std::string ht = program({square(10, 10, 100)}, h);
  EXPECT_EQ(ht.find(" F"), std::string::npos);
  EXPECT_EQ(ht.rfind("G21\r\nG90\r\nG40\r\nG84\r\nM08\r\n(PATH 1)", 0), 0u);
  EXPECT_EQ(ht.substr(ht.size() - 10), "M08\r\nM02\r\n");

  Json l = base;
  l["postprocessor"] = "laser-generic";
  l["power"] = 800;
  l["powerMaximum"] = 1000;
  EXPECT_NE(program({square(10, 10, 100)}, l).find("\r\nM3 S800\r\n"), std::string::npos);

  Json c = base;
  c["postprocessor"] = "laser-custom";
  c["customProfile"] = {{"name", "mine"}, {"header", {"m7"}}, {"on", "m3"}, {"off", "M5"}, {"end", "m2"}};
  c["power"] = 1.5;
  c["powerMaximum"] = 2;
  // The custom profile's header line, uppercased to M7, goes before M5. Its on word becomes M3
  // S1.5 from power, and its end word becomes M2.
  const std::string ct = program({square(10, 10, 100)}, c);
  EXPECT_EQ(ct.substr(0, ct.find("(PATH 1)")), "G21\r\nG90\r\nG17\r\nM7\r\nM5\r\n");
  EXPECT_NE(ct.find("\r\nM3 S1.5\r\nG1 X100.000 Y0.000 F1200\r\n"), std::string::npos);
  EXPECT_EQ(ct.substr(ct.size() - 8), "M5\r\nM2\r\n");
}

TEST(Program, Refusals) {
  const std::vector<CutPath> sq = {square(10, 10, 100)};
  const Json laser = {{"postprocessor", "laser-generic"}, {"stock", BOX}};
  auto with = [](Json base, const Json& extra) {
    for (auto& [k, v] : extra.items()) base[k] = v;
    return base;
  };
  // Each case changes one thing from a working square: an unknown postprocessor (laser-cypcut is
  // not a program profile) or a mismatched one; a bad speed or one too large or small to print; a
  // nonzero kerf; a corner other than bottom-left with an incomplete box; a bad centre mode; laser
  // power missing or above its maximum; layers other than CUT; or faulty geometry.
  const std::vector<std::tuple<std::vector<CutPath>, Json, std::string>> cases = {
      {sq, {{"postprocessor", "plasma-router"}}, "未知设备后处理配置"},
      {sq, {{"postprocessor", "laser-cypcut"}}, "未知设备后处理配置"},
      {sq, {{"machineType", "laser"}}, "设备类型与后处理配置不一致"},
      {sq, {{"speed", 0}}, "切割速度必须是正数"},
      {sq, {{"speed", "abc"}}, "切割速度必须是正数"},
      {sq, {{"speed", Json{{"$number", "Infinity"}}}}, "切割速度必须是正数"},
      {sq, {{"speed", 1e21}}, "切割速度超出机床可输出数值范围"},
      {sq, {{"speed", 1e-7}}, "切割速度超出机床可输出数值范围"},
      {sq, {{"kerf", 0.2}}, "当前输出尚未实现割缝补偿"},
      {sq, {{"startCorner", "centre"}}, "切割起点无效"},
      {sq, {{"startCorner", "top-left"}}, "切割起点不在下左时，需要有效的零件组外包框（按角换算机器坐标）"},
      {sq, {{"stock", {{"minX", "a"}}}}, "切割起点需要有效的零件组外包框"},
      {sq, {{"arcCenterMode", "centre"}}, "圆心模式必须为 relative 或 absolute"},
      {sq,
       {{"postprocessor", "plasma-fangling-f2100"}, {"arcCenterMode", "absolute"}},
       "方菱 F2100B 的 I/J 必须为相对圆心"},
      {sq, laser, "激光输出须填写控制器功率上限及有效S功率值"},
      {sq, with(laser, {{"power", 0}, {"powerMaximum", 1000}}), "激光输出须填写控制器功率上限及有效S功率值"},
      {sq, with(laser, {{"power", 1200}, {"powerMaximum", 1000}}),
       "激光输出须填写控制器功率上限及有效S功率值"},
      {sq, with(laser, {{"power", 800}}), "激光输出须填写控制器功率上限及有效S功率值"},
      {sq, with(laser, {{"power", 1e-7}, {"powerMaximum", 1}}), "激光功率超出机床可输出数值范围"},
      {sq, {{"cutLayers", {"CUT", "BEND"}}}, "设备程序只能切割 CUT 图层"},
      {{square(10, 10, 100)},
       {{"stock", {{"minX", 10}, {"minY", 10}}}, {"cutLayers", {"BEND"}}},
       "设备程序只能切割 CUT 图层"},
      {{path({line({0, 0}, {1, 0})}, "BEND")}, {}, "没有选中可切割的图层"},
      {{}, {}, "没有选中可切割的图层"},
      {{path({line({0, 0}, {1, 0}), line({1, 0.002}, {2, 0})})},
       {},
       "切割路径不连续，禁止在起弧状态下跨越断点"},
      {{path({line({1, 0}, {1.0004, 0})})}, {}, "切割线段小于设备坐标精度0.001mm，无法安全输出"},
      {{path({arc({0, 0}, {0.0006, 0.0006}, {0.0003, 0.0003}, false)})},
       {},
       "圆弧半径小于设备坐标精度0.001mm，无法安全输出"},
      {{path({arc({0, 0}, {2, 0.01}, {1, 0}, false)})}, {}, "圆弧起点和终点半径不一致，无法安全输出"},
      {{square(0, 0, 10), square(10.0004, 0, 10)},
       {},
       "设备坐标取整后出现重复切割边，请调整零件间距或共边设置"},
      {{path({line({0, 0}, {5, 0}), line({5, 0}, {0, 0})})},
       {},
       "设备坐标取整后出现重复切割边，请调整零件间距或共边设置"},
      {{path({line({Json::number_float_t(NAN), 0}, {1, 0})})}, {}, "切割坐标无效"},
  };
  // The geometry cases are: a 0.002 mm jump between segments; a 0.0004 mm line; an arc of radius
  // about 0.00042 mm; an arc whose end lies 0.00005 mm off its start radius; squares 0.0004 apart
  // whose touching edges round to the same coordinates; and a line retraced over itself.
  for (const auto& [paths, config, message] : cases)
    EXPECT_EQ(refusal(paths, config), message) << config.dump();
}

TEST(CamStd, RelativeProgramParksAtTheOrigin) {
  // plasma-cam-std writes relative G91 moves in tenths without spaces, with the origin at the top
  // left by default. The square's corner is at (0, 100) from there, the cut is enclosed by M04 and
  // M03, and the park move undoes the net offset.
  EXPECT_EQ(
      program({square(10, 10, 100)}, {{"postprocessor", "plasma-cam-std"}, {"stock", BOX}}),
      "(1)\r\n%\r\nP1\r\n(STD WADR)\r\n(ORIGIN=TOP LEFT)\r\n(METRIC)\r\nG71\r\n(RELATIVE)\r\nG91\r\n(PART "
      "1)\r\n"
      "G00X0.0Y100.0\r\nM04\r\nF1200.0\r\nG01X100.0Y0.0\r\nG01X0.0Y-100.0\r\nG01X-100.0Y0.0\r\n"
      "G01X0.0Y100.0\r\nM03\r\n(PARK)\r\nG00X0.0Y-100.0\r\n(END OF SHEET)\r\n(END OF PROGRAM)\r\nM30\r\n");
  // Starting at the origin: the park move is written as a zero move.
  const std::string bl =
      program({square(10, 10, 100)},
              {{"postprocessor", "plasma-cam-std"}, {"stock", BOX}, {"startCorner", "bottom-left"}});
  // From bottom-left the start is the origin, so no approach move is written.
  EXPECT_NE(bl.find("(ORIGIN=BOTTOM LEFT)\r\n"), std::string::npos);
  EXPECT_NE(bl.find("(PART 1)\r\nM04\r\nF1200.0\r\n"), std::string::npos);
  EXPECT_NE(bl.find("(PARK)\r\nG00X0.0Y0.0\r\n"), std::string::npos);
}

TEST(CamStd, TenthsRoundHalvesUpAndDoNotDrift) {
  const Json cfg = {{"postprocessor", "plasma-cam-std"}, {"startCorner", "bottom-left"}};
  auto firstMove = [&](Point start) {
    // Without stock, the coordinates are used as given.
    const std::string t = program({path({line(start, {50, 50})})}, cfg);
    const size_t at = t.find("(PART 1)\r\n") + 10;
    return t.substr(at, t.find("\r\n", at) - at);
  };
  // Halves round upward, so 0.25 becomes 0.3 and -0.25 becomes -0.2, and -0.04 prints as 0.0
  // without a minus sign.
  EXPECT_EQ(firstMove({0.25, -0.25}), "G00X0.3Y-0.2");
  EXPECT_EQ(firstMove({-0.04, 1}), "G00X0.0Y1.0");
  // Thirty steps of 0.14 would each be written 0.1 if rounded alone; against
  // exact targets the written moves still add up to 4.2.
  std::vector<PathSegment> steps;
  // Each step is rounded against its exact running target of 0.14 (i + 1), so the rounding error
  // carries into the next move instead of adding up.
  for (int i = 0; i < 30; ++i) steps.push_back(line({0.14 * i, 0}, {0.14 * (i + 1), 0}));
  const std::string t = program({path(steps)}, cfg);
  double x = 0;
  for (size_t at = t.find("G01X"); at != std::string::npos; at = t.find("G01X", at + 1))
    x += std::stod(t.substr(at + 4));
  EXPECT_NEAR(x, 4.2, 1e-9);
}

TEST(CamStd, ArcsBecomeChordsWithinTheDeviation) {
  const CutPath circleHalf = path({arc({0, 0}, {20, 0}, {10, 0}, false), line({20, 0}, {0, 0})});
  const std::string t =
      program({circleHalf}, {{"postprocessor", "plasma-cam-std"}, {"startCorner", "bottom-left"}});
  // N = ceil(pi / (2 acos(1 - 0.05 / 10))) chords, then the closing line.
  const int n = static_cast<int>(std::ceil(M_PI / (2 * std::acos(1 - 0.05 / 10))));
  int moves = 0;
  for (size_t at = t.find("G01"); at != std::string::npos; at = t.find("G01", at + 1)) ++moves;
  EXPECT_EQ(moves, n + 1);
  // A zero-radius arc is refused with its own message.
  EXPECT_EQ(refusal({path({arc({0, 0}, {0, 0}, {0, 0}, false)})},
                    {{"postprocessor", "plasma-cam-std"}, {"startCorner", "bottom-left"}}),
            "圆弧半径无效，无法输出");
}

TEST(CustomProfile, GrammarAndSingleLines) {
  const Json ok = {{"name", "a"}, {"header", Json::array()}, {"on", "M3"}, {"off", "M5"}, {"end", "M30"}};
  auto with = [&](const char* key, Json v) {
    Json p = ok;
    p[key] = std::move(v);
    return p;
  };
  auto message = [](const Json& v) {
    try {
      customProfile(v);
    } catch (const MachineError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  const std::string grammar = "自定义指令仅支持M/T/S及G4停留，不能改变坐标、单位或插入运动";
  // The name must be 1 to 80 characters and the header at most 20 lines. Each command must be a
  // single line with no control characters except tab; 163 characters is too long. Commands are
  // made of space-separated M, T and S words with integer M codes, plus G4 dwell. Other G words,
  // axis words, joined words and empty text are refused, while F and P values pass.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::array(), "自定义后处理必须为JSON对象"},
      {"M3", "自定义后处理必须为JSON对象"},
      {with("name", ""), "自定义后处理名称须为1至80字符"},
      {with("name", std::string(81, 'a')), "自定义后处理名称须为1至80字符"},
      {with("name", std::string(80, 'a')), ""},
      {with("name", 5), "自定义后处理名称须为1至80字符"},
      {with("header", Json(std::vector<std::string>(21, "M7"))), "初始化指令须为最多20行的数组"},
      {with("header", Json(std::vector<std::string>(20, "M7"))), ""},
      {with("header", "M7"), "初始化指令须为最多20行的数组"},
      {with("header", {"G1 X10"}), grammar},
      {with("header", {"G0"}), grammar},
      {with("header", {"G21"}), grammar},
      {with("on", "M3\nS1000"), "自定义指令必须为单行文本"},
      {with("on", "M3\rS1000"), "自定义指令必须为单行文本"},
      {with("on", "M3\x01"), "自定义指令必须为单行文本"},
      {with("on", std::string(161, ' ') + "M3"), "自定义指令必须为单行文本"},
      {with("on", 3), "自定义指令必须为单行文本"},
      {with("on", "M3\tS1000"), ""},
      {with("on", "M3.5"), grammar},
      {with("on", "S2.5 P1"), ""},
      {with("on", "M7 S2 T1"), ""},
      {with("on", "M3 X1"), grammar},
      {with("on", "M3S1000"), grammar},
      {with("on", ""), grammar},
      {with("off", "M5 F-1.5"), ""},
  };
  for (const auto& [v, m] : cases) EXPECT_EQ(message(v), m) << v.dump();
  // Header lines are trimmed and uppercased.
  const PostprocessorProfile p = customProfile(with("header", {" g4 p1 ", "m7 s2 t1"}));
  EXPECT_EQ(p.header, (std::vector<std::string>{"G4 P1", "M7 S2 T1"}));
}

}  // namespace
