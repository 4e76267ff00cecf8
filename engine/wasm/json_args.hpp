// Readers of JSON arguments and the guard on answers, shared by the entry points.
#pragma once

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "entries.hpp"

namespace sm::api {

inline double argNumber(const Json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_number()) throw RequestError(std::string("缺少数值参数：") + key);
  const double x = args[key].get<double>();
  if (!std::isfinite(x)) throw RequestError(std::string("数值参数无效：") + key);
  return x;
}

inline double argNumber(const Json& args, const char* key, double fallback) {
  return args.contains(key) && !args[key].is_null() ? argNumber(args, key) : fallback;
}

// A whole number in a sane range: casting a huge or fractional double to int is undefined.
inline int argCount(const Json& args, const char* key, int fallback) {
  const double x = argNumber(args, key, fallback);
  if (x != std::floor(x) || std::fabs(x) > 1e6) throw RequestError(std::string("整数参数无效：") + key);
  return static_cast<int>(x);
}

inline std::optional<double> argMaybe(const Json& args, const char* key) {
  if (!args.contains(key) || args[key].is_null()) return std::nullopt;
  return argNumber(args, key);
}

inline std::vector<double> argNumbers(const Json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_array()) throw RequestError(std::string("缺少数组参数：") + key);
  return args[key].get<std::vector<double>>();
}

inline std::vector<double> argNumbersOrEmpty(const Json& args, const char* key) {
  return args.contains(key) && !args[key].is_null() ? argNumbers(args, key) : std::vector<double>{};
}

inline constexpr const char* NOT_FINITE = "计算结果含有非有限数值";

// JSON has no NaN or infinities: a result holding one is refused, never sent as null.
inline void requireFinite(const Json& v) {
  if (v.is_number_float() && !std::isfinite(v.get<double>())) throw RequestError(NOT_FINITE);
  if (v.is_structured())
    for (const Json& item : v) requireFinite(item);
}

inline Json finiteAnswer(Json value) {
  requireFinite(value);
  return value;
}

}  // namespace sm::api
