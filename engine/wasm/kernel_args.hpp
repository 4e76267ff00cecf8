// Reading kernel inputs from JSON and refusing non-finite answers, for the
// kernel's test and benchmark entry points.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>

#include "entries.hpp"

namespace sm::api {

inline double number(const Json& a, const char* key) {
  if (!a.contains(key) || !a[key].is_number()) throw std::runtime_error(std::string("缺少数值参数：") + key);
  const double x = a[key].get<double>();
  if (!std::isfinite(x)) throw std::runtime_error(std::string("数值参数无效：") + key);
  return x;
}

inline double number(const Json& a, const char* key, double missing) {
  if (!a.contains(key) || a[key].is_null()) return missing;
  return number(a, key);
}

inline int integer(const Json& a, const char* key, int missing) {
  const double x = number(a, key, missing);
  if (x != std::floor(x) || std::fabs(x) > 1e6) throw std::runtime_error(std::string("整数参数无效：") + key);
  return static_cast<int>(x);
}

// JSON cannot carry NaN or infinities; the serializer would write null.
inline void requireFinite(const Json& j) {
  if (j.is_number_float() && !std::isfinite(j.get<double>()))
    throw std::runtime_error("计算结果含有无效数值，请检查输入尺寸");
  if (j.is_structured())
    for (const auto& item : j) requireFinite(item);
}

template <typename T>
Json finiteResult(const T& value) {
  Json j = value;
  requireFinite(j);
  return j;
}

}  // namespace sm::api
