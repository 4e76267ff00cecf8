// The sheet as the placer sees it, and measures of outlines on the grid.
#include "placer.hpp"

namespace sm::nesting::placer {

// Part heights in a search window: a handful of rows, so small parts seldom move it.
constexpr ClipperLib::cInt WINDOW_STEPS = 4;
// Smaller sets pass few windows: filling a cell grid would cost more than it saves.
constexpr size_t GRID_MIN_PARTS = 150;

// Sampled arcs lie inside the true ones by up to the chord height, so curved
// outlines keep that much more apart: the true arcs never touch or cross,
// also when the cut paths are sampled again after placing.
double spacingOf(const Sheet& s, const PackItem& item) {
  return s.gap + (item.curved ? NEST_TOL : 0) + (s.anyCurved ? NEST_TOL : 0);
}

// Arcs bulge past their sampled chords by up to the chord height; a part
// whose true arcs reach past its polygon keeps them inside the sheet too.
Band bandOf(const Sheet& s, const PackItem& item) {
  const double in = std::ceil(item.overhang * NEST_SCALE);
  return {s.margin * NEST_SCALE - geometry::BOUND_SLACK_GRID + in,
          s.margin * NEST_SCALE - geometry::BOUND_SLACK_GRID + in,
          (s.width - s.margin) * NEST_SCALE + geometry::BOUND_SLACK_GRID - in,
          (s.height - s.margin) * NEST_SCALE + geometry::BOUND_SLACK_GRID - in};
}

// The height of the area centre of even-odd outlines (holes turn the other way).
double middleHeightOf(const GridPaths& polys) {
  double area = 0, moment = 0;
  for (const auto& path : polys) {
    const size_t n = path.size();
    for (size_t i = 0; i < n; ++i) {
      const auto& a = path[i];
      const auto& b = path[(i + 1) % n];
      const double c = static_cast<double>(a.X) * static_cast<double>(b.Y) -
                       static_cast<double>(b.X) * static_cast<double>(a.Y);
      area += c;
      moment += c * (static_cast<double>(a.Y) + static_cast<double>(b.Y));
    }
  }
  return area == 0 ? 0 : moment / (3 * area);
}

// 0..3 for a whole number of quarter turns, else -1.
int quarterTurnsOf(double angle) {
  const double a = std::fmod(angle, 360.0);
  const double k = (a < 0 ? a + 360.0 : a) / 90.0;
  return k == std::floor(k) && k < 4 ? static_cast<int>(k) : -1;
}

// The sheet as the free space sees it: every place a coarse outline of a part
// inside the band may reach.
GridBox freeSheetOf(const Sheet& s) {
  const auto reach = static_cast<ClipperLib::cInt>(4 * COARSE_TOLERANCE);
  return {-reach, -reach, gridStep(s.width) + reach, gridStep(s.height) + reach};
}

double vertexCount(const GridPaths& polys) {
  double n = 0;
  for (const auto& p : polys) n += static_cast<double>(p.size());
  return n;
}

GridPoint cornerOf(const GridBox& b) { return {b.minX, b.minY}; }

ClipperLib::cInt floorDiv(ClipperLib::cInt a, ClipperLib::cInt b) { return a / b - (a % b != 0 && a < 0); }

// The height of the window a search looks through at a time: a few part
// heights and no less than a slice of the sheet, so that a window holds a
// handful of rows and small parts do not move it often.
ClipperLib::cInt windowHeightOf(ClipperLib::cInt partHeight, const Sheet& s) {
  return WINDOW_STEPS * std::max<ClipperLib::cInt>({partHeight, gridStep(s.width) / 16, 1});
}

// Cells small against a typical part (a 48th of the median shorter
// side, so an outline's blocks stay few), no smaller than 2 mm, and few
// enough on large sheets. None for a few parts: their searches pass few
// windows, and filling the grid would cost more than it saves.
ClipperLib::cInt cellOf(const Sheet& s, const std::vector<PackItem>& items) {
  if (items.size() < GRID_MIN_PARTS) return 0;
  std::vector<double> sides;
  for (const auto& item : items)
    sides.push_back(std::min(item.box.maxX - item.box.minX, item.box.maxY - item.box.minY) / NEST_SCALE);
  std::sort(sides.begin(), sides.end());
  const double median = sides.empty() ? 0 : sides[sides.size() / 2];
  const double mm = std::max({2.0, median / 48, s.width / 1024, s.height / 65536});
  return 2 * static_cast<ClipperLib::cInt>(std::ceil(mm * NEST_SCALE / 2));
}

}  // namespace sm::nesting::placer
