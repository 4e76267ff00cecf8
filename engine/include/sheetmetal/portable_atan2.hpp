// An arc tangent that gives the same bits in every build. The native and the
// WebAssembly math libraries differ in the last digit of std::atan2, so an
// angle written to a file would read back differently in the other build.
#pragma once

namespace sm {

// atan2(y, x) in radians, within one unit in the last place, built only from
// correctly rounded +, -, *, / (no fused multiply-add): the same algorithm the
// WebAssembly build's own atan2 uses, so both builds agree with it bit for bit.
double portableAtan2(double y, double x);

}  // namespace sm
