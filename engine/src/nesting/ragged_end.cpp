#include "sheetmetal/nesting/ragged_end.hpp"

#include <algorithm>
#include <tuple>

#include "sheetmetal/merge_sort.hpp"
#include "sheetmetal/nesting/fixed_sequence.hpp"

namespace sm::nesting {
namespace {

using geometry::GridBox;

// More parts taken out at once seldom all find room lower again.
constexpr size_t MOST_AGAIN = 10;
// A try costs about as much as placing its parts; this many in a row that
// do no work at all mean there is nothing left to try.
constexpr int IDLE_TRIES = 64;

ClipperLib::cInt topOf(const std::vector<GridBox>& boxes) {
  ClipperLib::cInt top = 0;
  for (const GridBox& b : boxes) top = std::max(top, b.maxY);
  return top;
}

ClipperLib::cInt medianHeight(const std::vector<GridBox>& boxes) {
  std::vector<ClipperLib::cInt> heights;
  for (const GridBox& b : boxes) heights.push_back(b.maxY - b.minY);
  std::sort(heights.begin(), heights.end());
  return std::max<ClipperLib::cInt>(1, heights[heights.size() / 2]);
}

// How far apart two boxes are (0 where they meet).
ClipperLib::cInt boxDistance(const GridBox& a, const GridBox& b) {
  const ClipperLib::cInt dx = std::max<ClipperLib::cInt>({0, a.minX - b.maxX, b.minX - a.maxX});
  const ClipperLib::cInt dy = std::max<ClipperLib::cInt>({0, a.minY - b.maxY, b.minY - a.maxY});
  return std::max(dx, dy);
}

// Box area above `line`: what a level stretch compares, lower is better.
double areaAbove(const std::vector<GridBox>& boxes, ClipperLib::cInt line) {
  double area = 0;
  for (const GridBox& b : boxes)
    if (b.maxY > line)
      area += static_cast<double>(b.maxY - std::max(b.minY, line)) * static_cast<double>(b.maxX - b.minX);
  return area;
}

std::tuple<ClipperLib::cInt, ClipperLib::cInt, ClipperLib::cInt, ClipperLib::cInt> cornersOf(
    const GridBox& b) {
  return {b.minY, b.minX, b.maxY, b.maxX};
}

// Whether two layouts fill the same boxes: a try that only traded equal
// parts is no step.
bool sameRoom(const std::vector<GridBox>& a, const std::vector<GridBox>& b) {
  std::vector<std::tuple<ClipperLib::cInt, ClipperLib::cInt, ClipperLib::cInt, ClipperLib::cInt>> x, y;
  for (const GridBox& box : a) x.push_back(cornersOf(box));
  for (const GridBox& box : b) y.push_back(cornersOf(box));
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  return x == y;
}

std::vector<size_t> reachingAbove(const std::vector<GridBox>& boxes, ClipperLib::cInt line) {
  std::vector<size_t> out;
  for (size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].maxY > line) out.push_back(i);
  return out;
}

// `seed` and the parts nearest to it, `count` in all.
std::vector<size_t> clusterAround(const std::vector<GridBox>& boxes, size_t seed, size_t count) {
  std::vector<size_t> others;
  for (size_t i = 0; i < boxes.size(); ++i)
    if (i != seed) others.push_back(i);
  stableMergeSort(others, [&](size_t a, size_t b) {
    return boxDistance(boxes[a], boxes[seed]) < boxDistance(boxes[b], boxes[seed]);
  });
  others.resize(std::min(others.size(), count - 1));
  others.insert(others.begin(), seed);
  return others;
}

// Largest first, highest first (as taken out), or shuffled.
void orderToPlace(std::vector<size_t>& again, const std::vector<GridBox>& boxes, FixedSequence& seq) {
  const auto area = [&](size_t i) {
    const GridBox& b = boxes[i];
    return static_cast<double>(b.maxX - b.minX) * static_cast<double>(b.maxY - b.minY);
  };
  switch (seq.below(3)) {
    case 0:
      stableMergeSort(again, [&](size_t a, size_t b) { return area(a) > area(b); });
      break;
    case 1:
      break;
    default:
      for (size_t i = again.size(); i > 1; --i) std::swap(again[i - 1], again[seq.below(i)]);
  }
}

// The parts to take out, in the order they are placed again: those
// reaching above a line a little below the top, a cluster round one of the
// highest, the top part and the parts near it (those the highest first, or
// largest first, or shuffled), or the top part first and then a few parts
// from anywhere: it may take the room they leave, and they may find other
// room lower down. At most a few, the highest.
std::vector<size_t> partsToTakeOut(const std::vector<GridBox>& boxes, ClipperLib::cInt top,
                                   ClipperLib::cInt height, FixedSequence& seq) {
  std::vector<size_t> out;
  switch (seq.below(4)) {
    case 0:
      out = reachingAbove(boxes, top - height * static_cast<ClipperLib::cInt>(2 + seq.below(5)) / 4);
      break;
    case 1: {
      const std::vector<size_t> high = reachingAbove(boxes, top - height);
      // One draw a statement: the order arguments are worked out in differs between compilers.
      const size_t count = 2 + seq.below(5);
      const size_t seed = high[seq.below(high.size())];
      out = clusterAround(boxes, seed, count);
      break;
    }
    case 2: {
      const std::vector<size_t> highest = reachingAbove(boxes, top - 1);
      const size_t seed = highest[seq.below(highest.size())];
      for (size_t i = 0; i < boxes.size(); ++i)
        if (boxDistance(boxes[i], boxes[seed]) <= height / 4) out.push_back(i);
      break;
    }
    default: {
      const std::vector<size_t> highest = reachingAbove(boxes, top - 1);
      out.push_back(highest[seq.below(highest.size())]);
      const size_t count = 1 + seq.below(3);
      for (size_t k = 0; k < count; ++k) {
        const size_t i = seq.below(boxes.size());
        if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
      }
      return out;
    }
  }
  stableMergeSort(out, [&](size_t a, size_t b) { return boxes[a].maxY > boxes[b].maxY; });
  out.resize(std::min(out.size(), MOST_AGAIN));
  orderToPlace(out, boxes, seq);
  return out;
}

}  // namespace

int repackRaggedEnd(Repacking& layout, double budget, uint64_t seed, int staleTries) {
  const double start = layout.work();
  FixedSequence seq{seed};
  std::vector<GridBox> boxes = layout.boxes();
  if (boxes.size() < 2) return 0;
  const ClipperLib::cInt height = medianHeight(boxes);
  int kept = 0, idle = 0, sinceKept = 0;
  while (layout.work() - start < budget && idle < IDLE_TRIES && sinceKept < staleTries && !layout.stopped()) {
    ++sinceKept;
    const ClipperLib::cInt top = topOf(boxes);
    const std::vector<size_t> out = partsToTakeOut(boxes, top, height, seq);
    const auto choice = static_cast<AngleChoice>(seq.below(ANGLE_CHOICES));
    // Half of them keep to one allowed angle, so the try differs in more than order.
    std::vector<Again> again;
    for (size_t i : out) again.push_back({i, seq.below(2) ? -1 : static_cast<int>(seq.below(4))});
    const double before = layout.work();
    const std::optional<std::vector<GridBox>> tried = layout.repack(again, choice, top);
    idle = layout.work() > before ? 0 : idle + 1;
    if (!tried || sameRoom(*tried, boxes)) continue;
    // A level try is kept too where the parts near the top sit no higher:
    // the search walks along the level stretch instead of stopping on it
    // (the caller slides the parts down and left after).
    const ClipperLib::cInt line = top - height;
    if (topOf(*tried) < top || areaAbove(*tried, line) <= areaAbove(boxes, line)) {
      layout.keep();
      sinceKept = 0;
      boxes = *tried;
      ++kept;
    }
  }
  return kept;
}

}  // namespace sm::nesting
