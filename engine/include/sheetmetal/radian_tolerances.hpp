// Angle tolerances in radians, one per question a comparison asks. Angles in
// degrees (the interfaces' unit) are compared where they are read.
#pragma once

namespace sm {

// A turn or sweep smaller than this is none: a path doubling back on itself,
// an arc with no sweep, two directions that are one.
inline constexpr double NO_TURN_RAD = 1e-9;
// An angle this far past an arc's sweep still lies on the arc.
inline constexpr double ON_SWEEP_RAD = 1e-10;

}  // namespace sm
