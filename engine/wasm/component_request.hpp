// Reading the component request every page-level entry shares:
// {k, vals, unit, machining}.
#pragma once

#include <stdexcept>
#include <string>

#include "entries.hpp"
#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/catalogue/units.hpp"
#include "sheetmetal/shown_name.hpp"

namespace sm::api {

namespace cat = sm::catalogue;

// The id as typed may carry line breaks or be long: shown, not echoed.
inline std::string unknownComponent(const std::string& k) { return "未知的构件：" + shownName(k); }

inline const cat::PageSpec& pageArg(const Json& args) {
  if (!args.contains("k") || !args["k"].is_string()) throw RequestError("缺少构件编号 k");
  const std::string k = args["k"].get<std::string>();
  const cat::PageSpec* p = cat::findPage(k);
  if (!p) throw RequestError(unknownComponent(k));
  return *p;
}

// 0 / "cm" centimetres, 1 / "mm" millimetres; absent means centimetres.
inline int unitArg(const Json& args, const char* key) {
  if (!args.contains(key) || args[key].is_null()) return cat::UNIT_CM;
  const Json& u = args[key];
  if (u == 0 || u == "cm") return cat::UNIT_CM;
  if (u == 1 || u == "mm") return cat::UNIT_MM;
  throw RequestError(std::string("单位只能是 cm 或 mm：") + key);
}

inline std::string machiningArg(const Json& args) {
  if (!args.contains("machining") || args["machining"].is_null()) return "MANUAL";
  const Json& m = args["machining"];
  if (m == "MANUAL" || m == "AUTO") return m.get<std::string>();
  throw RequestError("加工模式只能是 MANUAL 或 AUTO");
}

// Field texts; null means never stored. A number is taken as its text.
inline cat::Vals valsArg(const Json& args, const char* key) {
  cat::Vals vals;
  if (!args.contains(key) || args[key].is_null()) return vals;
  if (!args[key].is_object()) throw RequestError(std::string(key) + " 必须是字段编号到文本的对象");
  for (const auto& [id, v] : args[key].items()) {
    if (v.is_string())
      vals[id] = v.get<std::string>();
    else if (v.is_number())
      vals[id] = cat::plain(v.get<double>());
    else if (!v.is_null())
      throw RequestError("字段 " + id + " 的值必须是文本");
  }
  return vals;
}

inline cat::Request requestArg(const Json& args) {
  return cat::Request{valsArg(args, "vals"), unitArg(args, "unit"), machiningArg(args)};
}

}  // namespace sm::api
