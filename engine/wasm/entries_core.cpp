// Core entry points: the engine's version and the number rules, so the page
// and the tests can check them against the JavaScript runtime.
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "entries.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::api {
namespace {

double finiteArg(const Json& args, const char* key) {
  if (!args.contains(key) || !args[key].is_number()) throw RequestError(std::string("缺少数值参数：") + key);
  return args[key].get<double>();
}

Json ping(const Json& args) { return Json{{"engine", "sheetmetal"}, {"echo", args}}; }

// Ends the engine the hard way, as an exhausted or broken one would end: the
// tests use it to prove the page survives and gets a new engine.
[[noreturn]] Json abortEngine(const Json&) { std::abort(); }

// {"values":[...]} -> texts; JSON cannot carry NaN or infinities, so those
// are sent as the strings "NaN", "Infinity", "-Infinity".
double numberFromJson(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v == "NaN") return NAN;
  if (v == "Infinity") return INFINITY;
  if (v == "-Infinity") return -INFINITY;
  if (v == "-0") return -0.0;
  throw RequestError("数值参数无效");
}

Json numberTexts(const Json& args) {
  Json out = Json::array();
  for (const auto& v : args.at("values")) out.push_back(numberText(numberFromJson(v)));
  return out;
}

Json fixedTexts(const Json& args) {
  // Clamp before the cast: a huge or fractional value must not become an arbitrary int.
  const double asked = finiteArg(args, "digits");
  const int digits = asked >= -1 && asked <= 101 ? static_cast<int>(asked) : -1;
  Json out = Json::array();
  for (const auto& v : args.at("values")) out.push_back(toFixed(numberFromJson(v), digits));
  return out;
}

Json roundedValues(const Json& args) {
  Json out = Json::array();
  for (const auto& v : args.at("values")) out.push_back(jsRound(numberFromJson(v)));
  return out;
}

}  // namespace

void addCoreEntries(EntryTable& t) {
  t["ping"] = ping;
  t["engine.abort"] = abortEngine;
  t["numberText"] = numberTexts;
  t["toFixed"] = fixedTexts;
  t["round"] = roundedValues;
}

}  // namespace sm::api
