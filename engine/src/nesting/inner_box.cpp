/*
 * Finds an axis-aligned rectangle that fits inside the largest polygon of an outline, clipped to a
 * given box. Sizes are tried as fractions of that clipped box in a fixed order, each rounded down
 * to a ladder of widths that starts at LADDER_BASE and grows by LADDER_STEP. For each size,
 * centres on a 5 by 5 grid are tried from the middle outwards. The first rectangle that, grown by
 * SPARE on every side, stays in the clipped box and inside the polygon is returned, placed
 * relative to the whole outline's box.
 */
#include "sheetmetal/nesting/inner_box.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace sm::nesting {
namespace {

using geometry::GridBox;
using geometry::GridPath;
using geometry::GridPaths;
using geometry::GridPoint;

constexpr ClipperLib::cInt LADDER_BASE = 20000;  // grid units: 2 mm
constexpr double LADDER_STEP = 1.1;
constexpr ClipperLib::cInt SPARE = 2;  // grid units kept clear of the outline
// Box sizes tried, as fractions of the outline's box, largest area first.
constexpr std::array<std::pair<double, double>, 17> FRACTIONS{{{0.98, 0.98},
                                                               {0.9, 0.9},
                                                               {1.0, 0.6},
                                                               {0.6, 1.0},
                                                               {0.7, 0.7},
                                                               {1.0, 0.4},
                                                               {0.4, 1.0},
                                                               {0.5, 0.5},
                                                               {1.0, 0.25},
                                                               {0.25, 1.0},
                                                               {0.35, 0.35},
                                                               {1.0, 0.18},
                                                               {0.18, 1.0},
                                                               {0.2, 0.2},
                                                               {1.0, 0.12},
                                                               {0.12, 1.0},
                                                               {0.12, 0.12}}};
constexpr int ANCHORS = 5;  // box centres tried along each axis

// The ladder size at or below v, or 0 below the first rung.
ClipperLib::cInt ladderBelow(double v) {
  if (v < LADDER_BASE) return 0;
  double rung = LADDER_BASE;
  while (rung * LADDER_STEP <= v) rung *= LADDER_STEP;
  return static_cast<ClipperLib::cInt>(rung);
}

// Separating axes of a segment and a box: the box's two and the segment's normal.
bool segmentMeetsBox(const GridPoint& a, const GridPoint& b, const GridBox& box) {
  // Boxes that do not overlap mean the segment cannot meet the box.
  if (std::max(a.X, b.X) < box.minX || std::min(a.X, b.X) > box.maxX || std::max(a.Y, b.Y) < box.minY ||
      std::min(a.Y, b.Y) > box.maxY)
    return false;
  int sides = 0;
  for (const GridPoint& c : {GridPoint{box.minX, box.minY}, GridPoint{box.maxX, box.minY},
                             GridPoint{box.maxX, box.maxY}, GridPoint{box.minX, box.maxY}}) {
    const int t = geometry::turn(a, b, c);
    // A corner lying on the segment's line counts as meeting.
    if (t == 0) return true;
    sides |= t > 0 ? 1 : 2;
  }
  // Corners on both sides of the line (bits 1 and 2 both set) mean the line crosses the box.
  return sides == 3;
}

// Chooses by absolute area, so winding does not matter; answers null for an empty list or when
// every polygon has zero area.
const GridPath* largestOf(const GridPaths& polys) {
  const GridPath* best = nullptr;
  double area = 0;
  for (const auto& p : polys)
    if (const double a = std::fabs(geometry::gridArea(p)); a > area) area = a, best = &p;
  return best;
}

}  // namespace

// One closed path: a rectangle from the origin with the box's own width and height.
GridPaths InnerBox::outline() const { return {{{0, 0}, {width, 0}, {width, height}, {0, height}}}; }

bool boxInside(const GridBox& box, const GridPath& polygon) {
  // The polygon is closed: the last corner joins the first.
  for (size_t i = 0, n = polygon.size(); i < n; ++i)
    if (segmentMeetsBox(polygon[i], polygon[(i + 1) % n], box)) return false;
  // No edge meets the box, so it lies wholly inside or wholly outside.
  return ClipperLib::PointInPolygon({box.minX, box.minY}, polygon) == 1;
}

std::optional<InnerBox> innerBoxOf(const GridPaths& outline, const GridBox& within) {
  const GridPath* polygon = largestOf(outline);
  if (!polygon) return std::nullopt;
  // `all` is the whole outline's box, used only to offset the result; `own` clips the largest
  // polygon's box to `within`.
  const GridBox all = geometry::gridBox(outline), box0 = geometry::gridBox(*polygon);
  const GridBox own{std::max(box0.minX, within.minX), std::max(box0.minY, within.minY),
                    std::min(box0.maxX, within.maxX), std::min(box0.maxY, within.maxY)};
  // An empty or degenerate overlap leaves nowhere to look.
  if (own.minX >= own.maxX || own.minY >= own.maxY) return std::nullopt;
  const double w = double(own.maxX - own.minX), h = double(own.maxY - own.minY);
  for (const auto& [fx, fy] : FRACTIONS) {
    // Twice SPARE is taken off so that the spared box still fits the fraction. For example, w =
    // 100000 and fx = 0.98 give 97996, whose rung below is 91899.
    const ClipperLib::cInt bw = ladderBelow(fx * w - 2 * SPARE), bh = ladderBelow(fy * h - 2 * SPARE);
    if (bw == 0 || bh == 0) continue;
    // Centres from the middle outwards.
    for (int ring = 0; ring <= ANCHORS / 2; ++ring)
      for (int i = -ring; i <= ring; ++i)
        for (int j = -ring; j <= ring; ++j) {
          // Only cells on the border of the current ring are visited: ring 0 is the centre alone,
          // ring 2 the outer 16 of the 25 cells.
          if (std::max(std::abs(i), std::abs(j)) != ring) continue;
          // Offsets of i/5 put centres at 10, 30, 50, 70 and 90 percent of the width.
          const double cx = own.minX + w * (0.5 + double(i) / ANCHORS);
          const double cy = own.minY + h * (0.5 + double(j) / ANCHORS);
          // Only minX and minY are set here; the size comes from bw and bh when `spared` is built.
          const GridBox box{static_cast<ClipperLib::cInt>(std::floor(cx - bw / 2.0)),
                            static_cast<ClipperLib::cInt>(std::floor(cy - bh / 2.0)), 0, 0};
          const GridBox spared{box.minX - SPARE, box.minY - SPARE, box.minX + bw + SPARE,
                               box.minY + bh + SPARE};
          if (spared.minX >= own.minX && spared.maxX <= own.maxX && spared.minY >= own.minY &&
              spared.maxY <= own.maxY && boxInside(spared, *polygon))
            return InnerBox{{box.minX - all.minX, box.minY - all.minY}, bw, bh, -1};
        }
  }
  return std::nullopt;
}

}  // namespace sm::nesting
