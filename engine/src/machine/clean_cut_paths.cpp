// Clean-up of the remnants common-edge cutting leaves, and the reference box.
#include <algorithm>
#include <cmath>
#include <optional>

#include "sheetmetal/machine/machine_paths.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::machine {
namespace {

bool coincide(sheet::Point a, sheet::Point b) {
  return std::hypot(a.x - b.x, a.y - b.y) <= sheet::COINCIDENT_MM;
}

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

namespace {

// A line's box as its LINE entity reads it (its ends, checked as points): no
// entity is made for the lines that most compensated contours are.
sheet::Bounds lineBox(const sheet::PathSegment& s) {
  const sheet::Point a = sheet::point(s.start.x, s.start.y), e = sheet::point(s.end.x, s.end.y);
  return {std::min(a.x, e.x), std::min(a.y, e.y), std::max(a.x, e.x), std::max(a.y, e.y), 0, 0};
}

}  // namespace

// Each segment's box as its entity reads it, merged as they come: no list of
// every segment as an entity is built.
sheet::Bounds pathBounds(const std::vector<sheet::CutPath>& paths) {
  std::vector<sheet::SheetEntity> one(1);
  std::optional<sheet::Bounds> box;
  for (const auto& p : paths) {
    if (p.layer != "CUT") continue;
    for (const auto& s : p.segments) {
      sheet::Bounds b;
      if (s.isArc()) {
        one[0] = sheet::segmentEntity(s, p.layer);
        b = sheet::bounds(one);
      } else {
        b = lineBox(s);
      }
      if (!box) {
        box = b;
        continue;
      }
      box->minX = std::min(box->minX, b.minX);
      box->minY = std::min(box->minY, b.minY);
      box->maxX = std::max(box->maxX, b.maxX);
      box->maxY = std::max(box->maxY, b.maxY);
    }
  }
  if (!box) return {};
  box->width = box->maxX - box->minX;
  box->height = box->maxY - box->minY;
  return *box;
}

}  // namespace sm::machine
