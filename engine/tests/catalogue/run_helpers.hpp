// Runs a component the way the boundary does and reads the answer's rows.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "sheetmetal/catalogue/catalogue.hpp"

namespace sm::catalogue::testing {

using Json = nlohmann::json;

inline Json runJson(const std::string& k, Vals vals = {}, int unit = UNIT_CM,
                    const std::string& machining = "MANUAL") {
  const PageSpec* p = findPage(k);
  EXPECT_NE(p, nullptr) << k;
  return outputJson(runPage(*p, Request{std::move(vals), unit, machining}));
}

// The error title, or "" for a result.
inline std::string errTitle(const Json& out) {
  return out.contains("err") ? out["err"][0].get<std::string>() : "";
}

inline std::string keyValue(const Json& out, const std::string& name) {
  for (const auto& r : out["key"])
    if (r[0] == name) return r[2];
  ADD_FAILURE() << "no key row " << name;
  return "";
}

// One input and the error title it must give ("" for a result).
struct CheckCase {
  Vals vals;
  std::string title;
  std::string machining = "MANUAL";
};

inline void expectChecks(const std::string& k, const std::vector<CheckCase>& cases) {
  for (const auto& c : cases) {
    std::string got;
    try {
      got = errTitle(runJson(k, c.vals, UNIT_CM, c.machining));
    } catch (const std::exception& e) {
      got = std::string("thrown: ") + e.what();
    }
    std::string desc;
    for (const auto& [id, v] : c.vals) desc += id + "=" + v + " ";
    EXPECT_EQ(got, c.title) << k << " " << desc;
  }
}

}  // namespace sm::catalogue::testing
