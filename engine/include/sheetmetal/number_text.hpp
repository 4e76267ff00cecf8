// JavaScript number semantics the page relies on: every number the program
// shows or writes must read exactly as the page's own arithmetic would print it.
#pragma once

#include <string>

namespace sm {

// ECMAScript Number::toString: shortest round-tripping digits, plain notation
// for 1e-6 <= |x| < 1e21, minus zero as "0".
std::string numberText(double x);

// Number.prototype.toFixed(digits), digits 0..100: exact decimal expansion,
// halves rounded away from zero; |x| >= 1e21 falls back to numberText.
std::string toFixed(double x, int digits);

// The same text by writing out the whole binary expansion: slow, but plainly
// right. toFixed uses it past 19 digits and tests hold the fast path to it.
std::string toFixedByExpansion(double x, int digits);

// toFixed as the page shows a value: "—" for a non-finite one and no minus
// sign on a zero result.
std::string pageFixed(double x, int digits);

// Math.round: halves go toward +infinity; -0.4 gives -0.
double jsRound(double x);

}  // namespace sm
