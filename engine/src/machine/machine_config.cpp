// Construction of a machine configuration: every check in its fixed order,
// so the first invalid field is the one named.
#include "sheetmetal/machine/machine_config.hpp"

#include <algorithm>
#include <cmath>

#include "sheetmetal/machine/corners.hpp"

namespace sm::machine {
namespace {

// A non-string value never matches.
bool oneOf(const Json& v, std::initializer_list<const char*> allowed) {
  if (!v.is_string()) return false;
  const std::string s = v.get<std::string>();
  return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return s == a; });
}

// Absent or null gives the fallback; the value is kept as given otherwise.
Json valueOr(const Json& source, const char* key, Json fallback) {
  return given(source, key) ? source[key] : fallback;
}

// A number, not a numeric text; NaN and the infinities fail the test.
double measure(const Json& source, const char* key, double fallback, bool zeroAllowed, const char* message) {
  if (!given(source, key)) return fallback;
  const Json& v = source[key];
  const double x = numberOf(v);
  if (!isNumber(v) || !std::isfinite(x) || (zeroAllowed ? x < 0 : x <= 0)) throw MachineError(message);
  return x;
}

// Present (null included) means given: null is refused here.
std::optional<double> powerValue(const Json& source, const char* key) {
  if (!source.contains(key)) return std::nullopt;
  const double x = numberOf(source[key]);
  if (!std::isfinite(x) || x < 0) throw MachineError("激光功率参数无效");
  return x;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// A static list, built once. Each id starts with its machine type and a dash, which
// `machineConfig` relies on to match an id to its type.
const std::vector<std::string>& postprocessorIds() {
  static const std::vector<std::string> ids = {
      "plasma-generic", "plasma-cam-std", "plasma-hypertherm", "plasma-qtplasmac", "plasma-fangling-f2100",
      "laser-generic",  "laser-cypcut",   "plasma-custom",     "laser-custom"};
  return ids;
}

MachineConfig machineConfig(const Json& source, bool postprocessorsLoaded) {
  if (!source.is_object()) throw MachineError("设备配置必须为对象");
  MachineConfig c;
  // Defaults apply only when the key is absent or null; a present value is validated as given.
  const Json type = valueOr(source, "machineType", "plasma");
  const Json material = valueOr(source, "material", "galvanized");
  if (!oneOf(type, {"laser", "plasma"})) throw MachineError("设备类型无效");
  c.machineType = type.get<std::string>();
  // A light source is accepted only for a laser machine.
  if (given(source, "laserSource")) {
    if (!oneOf(source["laserSource"], {"fiber", "co2"}) || c.machineType != "laser")
      throw MachineError("激光光源类型无效或与设备不一致");
    c.laserSource = source["laserSource"].get<std::string>();
  }
  if (!oneOf(material, {"304", "aluminum", "galvanized"})) throw MachineError("材料类型无效");
  c.material = material.get<std::string>();
  c.thickness = measure(source, "thickness", 1, false, "板厚必须大于零");
  c.kerf = measure(source, "kerf", 0, true, "割缝必须为非负数");
  c.speed = measure(source, "speed", 1200, false, "速度必须大于零");
  // With no postprocessor given, the default is the machine type plus "-generic", e.g.
  // "laser-generic".
  const Json post = valueOr(source, "postprocessor", c.machineType + "-generic");
  const Json extension = valueOr(source, "fileExtension", "txt");
  const Json policy = valueOr(source, "openPathPolicy", "reject");
  if (given(source, "startCorner")) {
    const Json& corner = source["startCorner"];
    if (!corner.is_string() || !findCorner(corner.get<std::string>()))
      throw MachineError("切割起点必须是下左、下右、上左、上右之一");
    c.startCorner = corner.get<std::string>();
  }
  if (!oneOf(policy, {"reject", "centerline"})) throw MachineError("开线补偿策略无效");
  c.openPathPolicy = policy.get<std::string>();
  if (!oneOf(extension, {"txt", "nc", "gcode"})) throw MachineError("设备文件扩展名无效");
  c.fileExtension = extension.get<std::string>();
  const auto& ids = postprocessorIds();
  // `rfind` at position 0 is a prefix test. "laser-cypcut" on a plasma machine fails it even
  // though the id is listed.
  if (!post.is_string() || std::find(ids.begin(), ids.end(), post.get<std::string>()) == ids.end() ||
      post.get<std::string>().rfind(c.machineType + "-", 0) != 0)
    throw MachineError("设备类型与后处理不一致");
  c.postprocessor = post.get<std::string>();
  // A custom id needs the postprocessor modules loaded before its profile can be built.
  if (endsWith(c.postprocessor, "-custom")) {
    if (!postprocessorsLoaded) throw MachineError("设备后处理模块未加载");
    c.customProfile = customProfile(source.contains("customProfile") ? source["customProfile"] : Json());
  }
  // Presence, not `given`, decides here, so a null mode is refused as not a string.
  if (source.contains("arcCenterMode")) {
    if (!oneOf(source["arcCenterMode"], {"relative", "absolute"})) throw MachineError("圆心模式无效");
    c.arcCenterMode = source["arcCenterMode"].get<std::string>();
  }
  if (c.postprocessor == "plasma-fangling-f2100" && c.arcCenterMode == "absolute")
    throw MachineError("方菱 F2100B 的 I/J 必须为相对圆心");
  // A present null power reads as NaN and is refused; only an absent key gives no value.
  c.power = powerValue(source, "power");
  c.powerMaximum = powerValue(source, "powerMaximum");
  return c;
}

}  // namespace sm::machine
