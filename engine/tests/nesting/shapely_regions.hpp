// Outside check of cut geometry: the regions its lines enclose, computed by
// shapely from the segments alone (arcs sampled finely).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "nest_fixtures.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting::test {

// Turns every segment of every entity into a list of points. A straight segment gives its two
// ends; an arc gives 65 points at even steps along it, so the script sees only polylines.
inline nlohmann::json polylinesOf(const std::vector<sheet::SheetEntity>& entities) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& e : entities)
    for (const auto& s : sheet::segments(e)) {
      nlohmann::json pts = nlohmann::json::array();
      // With 64 steps, i runs from 0 to 64, so along() is read at 0, 1/64, … up to 1, and both
      // ends are included.
      const int steps = s.isArc() ? 64 : 1;
      for (int i = 0; i <= steps; ++i) {
        const sheet::Point p = sheet::along(s, static_cast<double>(i) / steps);
        pts.push_back({p.x, p.y});
      }
      out.push_back(pts);
    }
  return out;
}

// cases: name -> entities; pairs: names whose unions are compared.
inline nlohmann::json shapelyRegions(const std::map<std::string, std::vector<sheet::SheetEntity>>& cases,
                                     const std::vector<std::pair<std::string, std::string>>& pairs = {}) {
  nlohmann::json in{{"cases", nlohmann::json::object()}, {"pairs", nlohmann::json::array()}};
  for (const auto& [name, entities] : cases) in["cases"][name] = polylinesOf(entities);
  for (const auto& [a, b] : pairs) in["pairs"].push_back({a, b});
  const std::string file = freshDir() + "regions-input.json";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the script reads it.
  std::ofstream(file) << in.dump();
  const std::string command =
      "/usr/bin/python3 " + std::string(SM_SOURCE_DIR) + "/engine/tests/nesting/regions.py " + file;
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
    pclose(pipe);
  }
  return nlohmann::json::parse(text);
}

}  // namespace sm::nesting::test
