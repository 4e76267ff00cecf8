// The classic argument reduction and odd polynomial for the arc tangent.
// Derived from fdlibm's e_atan2.c and s_atan.c:
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//   Developed at SunSoft, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this software is freely
//   granted, provided that this notice is preserved.
// The files that use it are built with -ffp-contract=off, and this one must
// never be built otherwise: a fused multiply-add changes the last digit.
#include "sheetmetal/portable_atan2.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace sm {
namespace {

constexpr double PI = 3.1415926535897931160E+00;
constexpr double PI_LO = 1.2246467991473531772E-16;

// atan of 0.5, 1, 1.5 and infinity, each as a high part and the rest.
constexpr double ATAN_HI[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01,
                              9.82793723247329054082e-01, 1.57079632679489655800e+00};
constexpr double ATAN_LO[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17,
                              1.39033110312309984516e-17, 6.12323399573676603587e-17};
constexpr double AT[] = {
    3.33333333333329318027e-01,  -1.99999999998764832476e-01, 1.42857142725034663711e-01,
    -1.11111104054623557880e-01, 9.09088713343650656196e-02,  -7.69187620504482999495e-02,
    6.66107313738753120669e-02,  -5.83357013379057348645e-02, 4.97687799461593236017e-02,
    -3.65315727442169155270e-02, 1.62858201153657823623e-02};

uint32_t highWord(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return static_cast<uint32_t>(bits >> 32);
}

uint32_t lowWord(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return static_cast<uint32_t>(bits);
}

double arcTangent(double x) {
  uint32_t ix = highWord(x);
  const bool negative = ix >> 31;
  ix &= 0x7fffffff;
  if (ix >= 0x44100000) {  // |x| >= 2^66
    if (std::isnan(x)) return x;
    const double z = ATAN_HI[3] + 0x1p-120;
    return negative ? -z : z;
  }
  int id;
  if (ix < 0x3fdc0000) {            // |x| < 0.4375
    if (ix < 0x3e400000) return x;  // |x| < 2^-27
    id = -1;
  } else {
    x = std::fabs(x);
    if (ix < 0x3ff30000) {    // |x| < 1.1875
      if (ix < 0x3fe60000) {  // 7/16 <= |x| < 11/16
        id = 0;
        x = (2.0 * x - 1.0) / (2.0 + x);
      } else {  // 11/16 <= |x| < 19/16
        id = 1;
        x = (x - 1.0) / (x + 1.0);
      }
    } else if (ix < 0x40038000) {  // |x| < 2.4375
      id = 2;
      x = (x - 1.5) / (1.0 + 1.5 * x);
    } else {  // 2.4375 <= |x| < 2^66
      id = 3;
      x = -1.0 / x;
    }
  }
  const double z = x * x;
  const double w = z * z;
  const double s1 = z * (AT[0] + w * (AT[2] + w * (AT[4] + w * (AT[6] + w * (AT[8] + w * AT[10])))));
  const double s2 = w * (AT[1] + w * (AT[3] + w * (AT[5] + w * (AT[7] + w * AT[9]))));
  if (id < 0) return x - x * (s1 + s2);
  const double r = ATAN_HI[id] - (x * (s1 + s2) - ATAN_LO[id] - x);
  return negative ? -r : r;
}

}  // namespace

double portableAtan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return x + y;
  uint32_t ix = highWord(x), iy = highWord(y);
  const uint32_t lx = lowWord(x), ly = lowWord(y);
  if (((ix - 0x3ff00000) | lx) == 0) return arcTangent(y);  // x = 1
  const unsigned m = ((iy >> 31) & 1) | ((ix >> 30) & 2);   // 2 * sign(x) + sign(y)
  ix &= 0x7fffffff;
  iy &= 0x7fffffff;
  if ((iy | ly) == 0) {  // y = ±0
    if (m < 2) return y;
    return m == 2 ? PI : -PI;
  }
  if ((ix | lx) == 0) return m & 1 ? -PI / 2 : PI / 2;  // x = ±0
  if (ix == 0x7ff00000) {                               // x = ±inf
    static constexpr double BOTH_INFINITE[] = {PI / 4, -PI / 4, 3 * PI / 4, -3 * PI / 4};
    static constexpr double X_INFINITE[] = {0.0, -0.0, PI, -PI};
    return iy == 0x7ff00000 ? BOTH_INFINITE[m] : X_INFINITE[m];
  }
  if (ix + (64 << 20) < iy || iy == 0x7ff00000) return m & 1 ? -PI / 2 : PI / 2;  // |y/x| > 2^64
  // atan(|y/x|) without a spurious underflow
  const double z = (m & 2) && iy + (64 << 20) < ix ? 0.0 : arcTangent(std::fabs(y / x));
  switch (m) {
    case 0:
      return z;
    case 1:
      return -z;
    case 2:
      return PI - (z - PI_LO);
    default:
      return (z - PI_LO) - PI;
  }
}

}  // namespace sm
