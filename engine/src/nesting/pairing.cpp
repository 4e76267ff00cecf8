#include "sheetmetal/nesting/pairing.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "sheetmetal/merge_sort.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPoint;

// The pair must save this share of its parts' boxes: boxes that merely sit
// side by side save nothing, and the twin then finds its own lowest place.
constexpr double INTERLOCK_SAVING = 0.05;

double boxArea(const GridBox& b) {
  return static_cast<double>(b.maxX - b.minX) * static_cast<double>(b.maxY - b.minY);
}

// Where the edge a-b crosses the line x = at (or y = at when `vertical` is
// false), rounded to the grid, if it does strictly between its ends.
std::optional<GridPoint> crossing(const GridPoint& a, const GridPoint& b, ClipperLib::cInt at,
                                  bool vertical) {
  const double a0 = static_cast<double>(vertical ? a.X : a.Y), b0 = static_cast<double>(vertical ? b.X : b.Y);
  const double a1 = static_cast<double>(vertical ? a.Y : a.X), b1 = static_cast<double>(vertical ? b.Y : b.X);
  const auto line = static_cast<double>(at);
  if (!((a0 < line && line < b0) || (b0 < line && line < a0))) return std::nullopt;
  const auto other = static_cast<ClipperLib::cInt>(std::llround(a1 + (line - a0) / (b0 - a0) * (b1 - a1)));
  return vertical ? GridPoint{at, other} : GridPoint{other, at};
}

}  // namespace

std::vector<PartnerCorner> partnerCorners(const geometry::GridPaths& nfp, const GridBox& fixedBox,
                                          const GridBox& partnerBox) {
  std::vector<PartnerCorner> out;
  const auto add = [&](const GridPoint& p) {
    const GridBox both{
        std::min(fixedBox.minX, partnerBox.minX + p.X), std::min(fixedBox.minY, partnerBox.minY + p.Y),
        std::max(fixedBox.maxX, partnerBox.maxX + p.X), std::max(fixedBox.maxY, partnerBox.maxY + p.Y)};
    out.push_back({p, boxArea(both)});
  };
  // The pair's box changes its growth only where a side of the partner's box
  // lines up with one of the fixed box, so its smallest along an edge lies at
  // such a place or at a corner.
  const ClipperLib::cInt xs[] = {fixedBox.minX - partnerBox.minX, fixedBox.maxX - partnerBox.maxX};
  const ClipperLib::cInt ys[] = {fixedBox.minY - partnerBox.minY, fixedBox.maxY - partnerBox.maxY};
  for (const auto& path : nfp)
    for (size_t i = 0; i < path.size(); ++i) {
      const GridPoint& a = path[i];
      const GridPoint& b = path[(i + 1) % path.size()];
      add(a);
      for (ClipperLib::cInt x : xs)
        if (auto p = crossing(a, b, x, true)) add(*p);
      for (ClipperLib::cInt y : ys)
        if (auto p = crossing(a, b, y, false)) add(*p);
    }
  rankCorners(out);
  return out;
}

void rankCorners(std::vector<PartnerCorner>& corners) {
  stableMergeSort(corners, [](const PartnerCorner& a, const PartnerCorner& b) {
    if (a.pairArea != b.pairArea) return a.pairArea < b.pairArea;
    return a.at.Y != b.at.Y ? a.at.Y < b.at.Y : a.at.X < b.at.X;
  });
  corners.erase(std::unique(corners.begin(), corners.end(),
                            [](const PartnerCorner& a, const PartnerCorner& b) { return a.at == b.at; }),
                corners.end());
}

sheet::PartTransform placedInPair(const sheet::PartTransform& pairAt, const sheet::PartTransform& inPair,
                                  double angle, const GridPoint& offset) {
  // Point p of the part: R(angle) M (p - offset) + R(pair) t + d.
  const double pa = sheet::rad(pairAt.angle), a = sheet::rad(angle);
  const double pc = std::cos(pa), ps = std::sin(pa), c = std::cos(a), s = std::sin(a);
  double ox = geometry::fromGrid(offset.X), oy = geometry::fromGrid(offset.Y);
  if (inPair.mirrorX) ox = -ox;
  if (inPair.mirrorY) oy = -oy;
  return {angle, inPair.mirrorX, inPair.mirrorY,
          pairAt.dx + inPair.dx * pc - inPair.dy * ps - (ox * c - oy * s),
          pairAt.dy + inPair.dx * ps + inPair.dy * pc - (ox * s + oy * c)};
}

bool interlocks(double pairArea, const GridBox& fixedBox, const GridBox& partnerBox) {
  return pairArea < (1 - INTERLOCK_SAVING) * (boxArea(fixedBox) + boxArea(partnerBox));
}

}  // namespace sm::nesting
