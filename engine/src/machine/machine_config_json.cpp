// The stored copy of a machine configuration, in its fixed field order.
#include "sheetmetal/machine/machine_config.hpp"

namespace sm::machine {

// Only name, header, on, off and end are stored for a custom profile.
Json profileJson(const PostprocessorProfile& p) {
  return Json{{"name", p.name}, {"header", p.header}, {"on", p.on}, {"off", p.off}, {"end", p.end}};
}

// A vector of pairs keeps the field order fixed. Optional fields appear only when set, in their
// fixed places.
std::vector<std::pair<std::string, Json>> storedFields(const MachineConfig& c) {
  std::vector<std::pair<std::string, Json>> f;
  f.emplace_back("machineType", c.machineType);
  f.emplace_back("material", c.material);
  if (c.laserSource) f.emplace_back("laserSource", *c.laserSource);
  f.emplace_back("thickness", c.thickness);
  f.emplace_back("kerf", c.kerf);
  f.emplace_back("speed", c.speed);
  f.emplace_back("postprocessor", c.postprocessor);
  f.emplace_back("fileExtension", c.fileExtension);
  f.emplace_back("openPathPolicy", c.openPathPolicy);
  if (c.startCorner) f.emplace_back("startCorner", *c.startCorner);
  if (c.customProfile) f.emplace_back("customProfile", profileJson(*c.customProfile));
  if (c.arcCenterMode) f.emplace_back("arcCenterMode", *c.arcCenterMode);
  if (c.power) f.emplace_back("power", *c.power);
  if (c.powerMaximum) f.emplace_back("powerMaximum", *c.powerMaximum);
  return f;
}

}  // namespace sm::machine
