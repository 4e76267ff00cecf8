// The lowest top any layout of a set can reach: a pass that reaches it ends
// the search, since no other pass can pack the set shorter.
#include "placer.hpp"

namespace sm::nesting::placer {

namespace {

// The tallest part, at its flattest allowed angle, on the sheet's lowest line.
ClipperLib::cInt tallestPartTop(const std::vector<PackItem>& items, const NestingLayout& layout,
                                const Sheet& s, PlacementMemo& memo) {
  ClipperLib::cInt out = 0;
  for (const PackItem& item : items) {
    const Moving mv = movingOf(&item, layout, memo);
    const auto bottom = static_cast<ClipperLib::cInt>(std::ceil(bandOf(s, item).minY));
    ClipperLib::cInt least = std::numeric_limits<ClipperLib::cInt>::max();
    for (const double angle : s.rotations) {
      const Pose& pose = memo.pose(mv, angle);
      const GridBox net =
          geometry::gridBox(pose.netAtOrigin ? *pose.netAtOrigin : placePolys(item.polys, pose.origin));
      least = std::min(least, bottom + net.maxY - pose.gapBox.minY);
    }
    out = std::max(out, least);
  }
  return out;
}

// What bounds a set of upright rectangles, in grid units: the narrowest and
// flattest part at any angle, the least gap its outline keeps beside and
// above or below it, the leftmost and rightmost line a part's sides can
// reach, and the lowest line its bottom can.
struct Rectangles {
  ClipperLib::cInt width, height, gapX, gapY, left, right, bottom;
};

// Whether the net outline is one upright rectangle, whole.
bool uprightRectangle(const GridPaths& net, const GridBox& box) {
  if (net.size() != 1) return false;
  const double boxArea = static_cast<double>(box.maxX - box.minX) * static_cast<double>(box.maxY - box.minY);
  return std::abs(std::abs(ClipperLib::Area(net.front())) - boxArea) <= 0.5;
}

// The measures of the set, or none where some part at some angle is not an
// upright rectangle.
std::optional<Rectangles> rectanglesOf(const std::vector<PackItem>& items, const NestingLayout& layout,
                                       const Sheet& s, PlacementMemo& memo) {
  constexpr ClipperLib::cInt MOST = std::numeric_limits<ClipperLib::cInt>::max();
  constexpr ClipperLib::cInt LEAST = std::numeric_limits<ClipperLib::cInt>::min();
  Rectangles r{MOST, MOST, MOST, MOST, MOST, LEAST, MOST};
  for (const PackItem& item : items) {
    const Moving mv = movingOf(&item, layout, memo);
    const Band band = bandOf(s, item);
    const auto left = static_cast<ClipperLib::cInt>(std::ceil(band.minX));
    const auto right = static_cast<ClipperLib::cInt>(std::floor(band.maxX));
    const auto bottom = static_cast<ClipperLib::cInt>(std::ceil(band.minY));
    for (const double angle : s.rotations) {
      const Pose& pose = memo.pose(mv, angle);
      const GridPaths net = pose.netAtOrigin ? *pose.netAtOrigin : placePolys(item.polys, pose.origin);
      const GridBox box = geometry::gridBox(net);
      if (!uprightRectangle(net, box)) return std::nullopt;
      const GridBox& gap = pose.gapBox;
      r.width = std::min(r.width, box.maxX - box.minX);
      r.height = std::min(r.height, box.maxY - box.minY);
      r.gapX = std::min({r.gapX, box.minX - gap.minX, gap.maxX - box.maxX});
      r.gapY = std::min({r.gapY, box.minY - gap.minY, gap.maxY - box.maxY});
      r.left = std::min(r.left, left + box.minX - gap.minX);
      r.right = std::max(r.right, right - (gap.maxX - box.maxX));
      r.bottom = std::min(r.bottom, bottom + box.minY - gap.minY);
    }
  }
  if (items.empty() || r.width <= 0 || r.height <= 0 || r.right - r.left < r.width) return std::nullopt;
  r.gapX = std::max<ClipperLib::cInt>(r.gapX, 0);
  r.gapY = std::max<ClipperLib::cInt>(r.gapY, 0);
  return r;
}

ClipperLib::cInt ceilDiv(ClipperLib::cInt a, ClipperLib::cInt b) { return (a + b - 1) / b; }

// For upright rectangles no wider than `width` nor flatter than `height`,
// the least height their layout spans. Vertical lines `width` apart cross
// every part; the parts one line crosses lie one above another, a gap apart,
// each at least `height` tall. Horizontal lines `height` apart cross every
// part too, and the parts one crosses lie side by side, a gap apart. Rows
// of a grid may not reach it, and no tighter count holds: the gap outline is
// round at the corners, so squares set a little up and down in turn, apart
// by the gap corner to corner, fit more to a row than with the gap beside
// each.
ClipperLib::cInt rowsHeight(const Rectangles& r, ClipperLib::cInt count) {
  const ClipperLib::cInt room = r.right - r.left;
  const ClipperLib::cInt lines = room / r.width;
  const ClipperLib::cInt stacked = ceilDiv(count, lines);
  const ClipperLib::cInt sideBySide = (room + r.gapX) / (r.width + r.gapX);
  const ClipperLib::cInt rows = ceilDiv(count, sideBySide);
  return std::max(stacked * r.height + (stacked - 1) * r.gapY, rows * r.height);
}

}  // namespace

ClipperLib::cInt lowestTopOf(const std::vector<PackItem>& items, const NestingLayout& layout, const Sheet& s,
                             PlacementMemo& memo) {
  const ClipperLib::cInt tallest = tallestPartTop(items, layout, s, memo);
  const std::optional<Rectangles> r = rectanglesOf(items, layout, s, memo);
  if (!r) return tallest;
  return std::max(tallest, r->bottom + rowsHeight(*r, static_cast<ClipperLib::cInt>(items.size())));
}

}  // namespace sm::nesting::placer
