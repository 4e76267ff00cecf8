// The settings of one cutting machine and its material: a value that is
// either complete and valid or refused with the first invalid field.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sheetmetal/machine/postprocessors.hpp"

namespace sm::machine {

struct MachineConfig {
  std::string machineType = "plasma";
  std::string material = "galvanized";
  std::optional<std::string> laserSource;
  double thickness = 1, kerf = 0, speed = 1200;
  std::string postprocessor = "plasma-generic";
  std::string fileExtension = "txt";
  std::string openPathPolicy = "reject";
  std::optional<std::string> startCorner;
  std::optional<PostprocessorProfile> customProfile;
  std::optional<std::string> arcCenterMode;
  std::optional<double> power, powerMaximum;
};

// The nine post-processor ids a configuration may name.
const std::vector<std::string>& postprocessorIds();

// Validates `source` (a plain object from the page) in the fixed order and
// fills the defaults. `postprocessorsLoaded` is false when the page has no
// post-processor module, which a user-defined profile needs.
MachineConfig machineConfig(const Json& source, bool postprocessorsLoaded = true);

// The stored copy: fields in their fixed order, optional ones only when set.
std::vector<std::pair<std::string, Json>> storedFields(const MachineConfig& config);
Json profileJson(const PostprocessorProfile& profile);

}  // namespace sm::machine
