// Device-program writers: absolute G-code for the built-in and user-defined
// profiles, and the relative 0.1 mm program of the "cam-std" dialect.
// Coordinates are millimetres, y up, measured from a corner of a reference box.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheetmetal/machine/js_value.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::machine {

// Every refusal of the machine output: one complete user-facing sentence.
struct MachineError : UserError {
  using UserError::UserError;
};

struct PostprocessorProfile {
  std::string name, machineType, dialect;  // dialect empty for plain G-code
  std::string on, off;
  std::vector<std::string> header;
  std::string end;
};

struct BuiltinProfile {
  std::string id;
  PostprocessorProfile profile;
};
const std::vector<BuiltinProfile>& builtinProfiles();
const PostprocessorProfile* builtinProfile(const std::string& id);

// A user-defined profile {name, header, on, off, end}, validated and
// normalised (commands trimmed and upper-cased); machineType left empty.
PostprocessorProfile customProfile(const Json& value);

// The text of a device program for `paths` (CutPaths in machine order) under
// `config`, as the page passes it: postprocessor, customProfile, machineType,
// speed or feed, kerf, stock, startCorner, arcCenterMode, power,
// powerMaximum, cutLayers.
std::string program(const std::vector<sheet::CutPath>& paths, const Json& options);

}  // namespace sm::machine
