// Clean-up of the remnants common-edge cutting leaves, and the reference box.
#include <cmath>

#include "sheetmetal/machine/machine_paths.hpp"

namespace sm::machine {
namespace {

constexpr double COINCIDE = 1e-6;  // mm

bool coincide(sheet::Point a, sheet::Point b) { return std::hypot(a.x - b.x, a.y - b.y) <= COINCIDE; }

sheet::CutPath group(const sheet::CutPath& source, std::vector<sheet::PathSegment> segments) {
  sheet::CutPath p = source;
  p.segments = std::move(segments);
  p.closed = false;
  return p;
}

}  // namespace

std::vector<sheet::CutPath> cleanCutPaths(const std::vector<sheet::CutPath>& paths, double shortest) {
  std::vector<sheet::CutPath> out;
  for (const auto& p : paths) {
    if (p.layer != "CUT") {
      out.push_back(p);
      continue;
    }
    std::vector<sheet::PathSegment> current;
    for (const auto& s : p.segments) {
      if (sheet::segmentLength(s) < shortest) continue;
      if (!current.empty() && !coincide(current.back().end, s.start)) {
        out.push_back(group(p, std::move(current)));
        current.clear();
      }
      current.push_back(s);
    }
    if (!current.empty()) out.push_back(group(p, std::move(current)));
  }
  for (auto& p : out)
    if (p.layer == "CUT" && !p.segments.empty() && coincide(p.segments.front().start, p.segments.back().end))
      p.closed = true;
  return out;
}

sheet::Bounds pathBounds(const std::vector<sheet::CutPath>& paths) {
  std::vector<sheet::SheetEntity> entities;
  for (const auto& p : paths)
    if (p.layer == "CUT")
      for (const auto& s : p.segments) entities.push_back(sheet::segmentEntity(s, p.layer));
  return entities.empty() ? sheet::Bounds{} : sheet::bounds(entities);
}

}  // namespace sm::machine
