// The automatic-mode exporters: the layout drawing, the device program
// through the post-processors, or the net-contour drawing that laser software
// compensates itself.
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

// The layout as automatic mode sees it: the same stock, sets and order, and
// on each sheet part only its CUT and BEND entities.
nesting::NestingLayout autoView(const nesting::NestingLayout& layout);

// The automatic-mode DXF of a layout; with commonEdge exactly true the
// layout is validated first, since shared edges are then cut once.
std::string autoDxf(const nesting::NestingLayout& layout, const Json& config);

// The program of a layout: machine paths, their box as the reference for
// machine zero, the kerf already applied.
std::string machineProgram(const nesting::NestingLayout& layout, const Json& config);

// The output of one machine type. Laser: the net-contour drawing for
// laser-cypcut, else the program with "laser-generic" as default; plasma:
// the program with "plasma-generic" as default.
std::string laserExport(const nesting::NestingLayout& layout, const Json& config);
std::string plasmaExport(const nesting::NestingLayout& layout, const Json& config);

// The configuration is validated as a machine configuration first; its
// validated fields win over the options, other keys (commonEdge, cutOrder)
// pass through. The layout is taken in its automatic view.
DeviceProgram deviceExport(const nesting::NestingLayout& layout, const Json& config);

}  // namespace sm::machine
