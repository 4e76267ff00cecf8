// Device export of a layout: the program through the post-processors, or
// the net-contour drawing that laser software compensates itself.
#pragma once

#include <string>

#include "sheetmetal/machine/js_value.hpp"

namespace sm::nesting {
class NestingLayout;
}

namespace sm::machine {

struct DeviceProgram {
  std::string text, extension, mime;
};

// The program of a layout: machine paths, their box as the reference for
// machine zero, the kerf already applied.
std::string machineProgram(const nesting::NestingLayout& layout, const Json& config);

// The configuration is validated as a machine configuration first; its
// validated fields win over the options, other keys (commonEdge, cutOrder)
// pass through.
DeviceProgram deviceExport(const nesting::NestingLayout& layout, const Json& config);

}  // namespace sm::machine
