/*
 * Checks machineConfig, which validates a JSON machine configuration, fills in defaults and throws
 * MachineError for the first bad field. It also checks storedFields, which lists the kept fields
 * as ordered key and value pairs. stored rebuilds those pairs into a JSON object for comparison.
 * refusal returns the error text or an empty string, and passes its loaded flag as machineConfig's
 * second argument; a custom profile is refused when that flag is false.
 */
#include "sheetmetal/machine/machine_config.hpp"

#include <gtest/gtest.h>

namespace {

using namespace sm::machine;
using Json = nlohmann::json;

// A refusal propagates out of stored, so it is called only with valid sources.
Json stored(const Json& source) {
  Json out = Json::object();
  for (auto& [k, v] : storedFields(machineConfig(source))) out[k] = v;
  return out;
}

// loaded defaults to true; only UserProfileNeedsThePostprocessorModule passes false.
std::string refusal(const Json& source, bool loaded = true) {
  try {
    machineConfig(source, loaded);
  } catch (const MachineError& e) {
    return e.what();
  }
  return "";
}

TEST(MachineConfig, EmptySourceGivesTheDefaultsWithoutOptionalFields) {
  std::vector<std::string> keys;
  for (auto& [k, v] : storedFields(machineConfig(Json::object()))) keys.push_back(k);
  // For an empty source, the optional fields such as startCorner, power and customProfile are left
  // out. Only these eight keys appear, with the plasma defaults.
  EXPECT_EQ(keys, (std::vector<std::string>{"machineType", "material", "thickness", "kerf", "speed",
                                            "postprocessor", "fileExtension", "openPathPolicy"}));
  EXPECT_EQ(stored(Json::object()),
            Json::parse(R"({"machineType":"plasma","material":"galvanized","thickness":1,
    "kerf":0,"speed":1200,"postprocessor":"plasma-generic","fileExtension":"txt","openPathPolicy":"reject"})"));
}

TEST(MachineConfig, StoredCopyListsEveryFieldInTableOrder) {
  // The source lists its keys in reverse order and adds an unknown junk key. The stored keys come
  // back in table order with junk dropped. The profile is normalised: the name is trimmed, command
  // words are uppercased and the extra key is removed.
  const Json source = Json::parse(R"({"powerMaximum":1000,"power":800,"arcCenterMode":"absolute",
    "startCorner":"top-right","openPathPolicy":"centerline","fileExtension":"nc","postprocessor":"laser-custom",
    "customProfile":{"name":" mine ","header":["m7"],"on":"m3 s1000","off":"M5","end":"m30","extra":1},
    "speed":3000,"kerf":0.2,"thickness":2,"laserSource":"fiber","material":"304","machineType":"laser","junk":5})");
  std::vector<std::string> keys;
  Json profile;
  for (auto& [k, v] : storedFields(machineConfig(source))) {
    keys.push_back(k);
    if (k == "customProfile") profile = v;
  }
  EXPECT_EQ(keys,
            (std::vector<std::string>{"machineType", "material", "laserSource", "thickness", "kerf", "speed",
                                      "postprocessor", "fileExtension", "openPathPolicy", "startCorner",
                                      "customProfile", "arcCenterMode", "power", "powerMaximum"}));
  EXPECT_EQ(profile,
            Json::parse(R"({"name":"mine","header":["M7"],"on":"M3 S1000","off":"M5","end":"M30"})"));
}

TEST(MachineConfig, NullMeansTheDefaultOnlyWhereTheFieldAllowsIt) {
  // null gives the default for each field listed in accepted. For arcCenterMode, power and
  // powerMaximum, null is refused with that field's message.
  const Json accepted =
      Json::parse(R"({"machineType":null,"material":null,"laserSource":null,"thickness":null,
    "kerf":null,"speed":null,"postprocessor":null,"startCorner":null})");
  EXPECT_EQ(stored(accepted), stored(Json::object()));
  EXPECT_EQ(refusal({{"arcCenterMode", nullptr}}), "圆心模式无效");
  EXPECT_EQ(refusal({{"power", nullptr}}), "激光功率参数无效");
  EXPECT_EQ(refusal({{"powerMaximum", nullptr}}), "激光功率参数无效");
}

TEST(MachineConfig, RefusesTheFirstInvalidFieldWithItsMessage) {
  // Fields are checked in table order, so a source with two bad fields gets the earlier field's
  // message: machineType before material, startCorner before openPathPolicy, openPathPolicy before
  // fileExtension. laserSource requires a laser machine type, and the postprocessor must match the
  // machine type, which is plasma by default.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"null", "设备配置必须为对象"},
      {"[]", "设备配置必须为对象"},
      {R"("plasma")", "设备配置必须为对象"},
      {R"({"machineType":"router"})", "设备类型无效"},
      {R"({"machineType":"router","material":"gold"})", "设备类型无效"},
      {R"({"laserSource":"fiber"})", "激光光源类型无效或与设备不一致"},
      {R"({"machineType":"laser","laserSource":"diode"})", "激光光源类型无效或与设备不一致"},
      {R"({"material":"copper"})", "材料类型无效"},
      {R"({"thickness":"2"})", "板厚必须大于零"},
      {R"({"thickness":0})", "板厚必须大于零"},
      {R"({"thickness":{"$number":"NaN"}})", "板厚必须大于零"},
      {R"({"kerf":-0.1})", "割缝必须为非负数"},
      {R"({"kerf":{"$number":"Infinity"}})", "割缝必须为非负数"},
      {R"({"speed":{"$number":"-Infinity"}})", "速度必须大于零"},
      {R"({"speed":"1200"})", "速度必须大于零"},
      {R"({"startCorner":"middle","openPathPolicy":"bad"})", "切割起点必须是下左、下右、上左、上右之一"},
      {R"({"openPathPolicy":"offset","fileExtension":"exe"})", "开线补偿策略无效"},
      {R"({"fileExtension":"exe"})", "设备文件扩展名无效"},
      {R"({"machineType":"laser","postprocessor":"plasma-generic"})", "设备类型与后处理不一致"},
      {R"({"postprocessor":"plasma-unknown"})", "设备类型与后处理不一致"},
      {R"({"postprocessor":"laser-cypcut"})", "设备类型与后处理不一致"},
      {R"({"postprocessor":"plasma-custom","customProfile":{"name":"  ","header":[],"on":"M3","off":"M5","end":"M30"}})",
       "自定义后处理名称须为1至80字符"},
      {R"({"postprocessor":"plasma-custom"})", "自定义后处理必须为JSON对象"},
      {R"({"arcCenterMode":"centre"})", "圆心模式无效"},
      {R"({"postprocessor":"plasma-fangling-f2100","arcCenterMode":"absolute"})",
       "方菱 F2100B 的 I/J 必须为相对圆心"},
      {R"({"power":-1})", "激光功率参数无效"},
      {R"({"power":"800"})", "激光功率参数无效"},
      {R"({"powerMaximum":{"$number":"Infinity"}})", "激光功率参数无效"},
  };
  for (const auto& [source, message] : cases) EXPECT_EQ(refusal(Json::parse(source)), message) << source;
}

TEST(MachineConfig, AcceptsTheEdgeValuesItShould) {
  // machineType laser alone selects laser-generic. Zero kerf and zero power are kept, and the
  // F2100 postprocessor accepts relative centres while refusing absolute ones.
  EXPECT_EQ(stored({{"machineType", "laser"}})["postprocessor"], "laser-generic");
  EXPECT_EQ(stored({{"kerf", 0}})["kerf"], 0);
  EXPECT_EQ(stored({{"arcCenterMode", "absolute"}})["arcCenterMode"], "absolute");
  EXPECT_EQ(
      stored({{"postprocessor", "plasma-fangling-f2100"}, {"arcCenterMode", "relative"}})["arcCenterMode"],
      "relative");
  EXPECT_EQ(stored({{"power", 0}})["power"], 0);
  // A profile given to a built-in post-processor is dropped.
  EXPECT_FALSE(stored(Json::parse(R"({"customProfile":{"name":"x"}})")).contains("customProfile"));
}

TEST(MachineConfig, UserProfileNeedsThePostprocessorModule) {
  const Json source = Json::parse(
      R"({"postprocessor":"plasma-custom","customProfile":{"name":"a","header":[],"on":"M3","off":"M5","end":"M30"}})");
  // With loaded false the custom profile is refused, but the fileExtension check, earlier in the
  // table, still comes first.
  EXPECT_EQ(refusal(source, false), "设备后处理模块未加载");
  EXPECT_EQ(refusal(source, true), "");
  // Checks before the profile still come first.
  EXPECT_EQ(refusal(Json::parse(R"({"postprocessor":"plasma-custom","fileExtension":"x"})"), false),
            "设备文件扩展名无效");
}

}  // namespace
