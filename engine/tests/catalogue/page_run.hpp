// Runs a page through the catalogue as the boundary does and reads its answer:
// refusals as [title, message], key rows by name, fields by id.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_helpers.hpp"
#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/catalogue/units.hpp"

namespace sm::catalogue::pagetest {

using Json = nlohmann::json;

inline Json run(const std::string& k, Vals vals = {}, int unit = UNIT_CM, const std::string& machining = "MANUAL") {
  return testing::runJson(k, std::move(vals), unit, machining);
}

// "title|message" of a refusal, "thrown: ..." of a throw, "" for a result.
inline std::string refusal(const std::string& k, const Vals& vals, const std::string& machining = "MANUAL") {
  try {
    const Json out = run(k, vals, UNIT_CM, machining);
    if (!out.contains("err")) return "";
    return out["err"][0].get<std::string>() + "|" + out["err"][1].get<std::string>();
  } catch (const std::exception& e) {
    return std::string("thrown: ") + e.what();
  }
}

inline const Json* keyRow(const Json& out, const std::string& name) {
  for (const auto& r : out["key"])
    if (r[0] == name) return &r;
  return nullptr;
}

inline std::string key(const Json& out, const std::string& name) {
  const Json* r = keyRow(out, name);
  if (!r) return "<none>";
  return (*r)[2].get<std::string>();
}

inline std::string tip(const Json& out) { return out.value("tip", ""); }

inline Fields fieldsNow(const std::string& k, const Vals& vals, int unit = UNIT_CM) {
  const PageSpec* p = findPage(k);
  return fieldsOf(*p, Request{vals, unit, "MANUAL"}).value_or(Fields{});
}

inline const FieldSpec* field(const Fields& fs, const std::string& id) {
  for (const auto& f : fs)
    if (f.id == id) return &f;
  return nullptr;
}

inline std::vector<std::string> pieceSummary(const Json& out) {
  std::vector<std::string> s;
  if (!out.contains("cutPieces")) return s;
  for (const auto& p : out["cutPieces"])
    s.push_back(p["id"].get<std::string>() + "×" + std::to_string(p.value("perComponent", 1)));
  return s;
}

// One input and the refusal it must give ("" for a result).
struct Refusal {
  Vals vals;
  std::string expected;
  std::string machining = "MANUAL";
};

inline void expectRefusals(const std::string& k, const std::vector<Refusal>& cases) {
  for (const auto& c : cases) {
    std::string desc;
    for (const auto& [id, v] : c.vals) desc += id + "=" + v + " ";
    EXPECT_EQ(refusal(k, c.vals, c.machining), c.expected) << k << " " << desc;
  }
}

}  // namespace sm::catalogue::pagetest
