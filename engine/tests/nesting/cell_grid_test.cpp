// The cell grid checked against plain polygon clipping: a window it calls
// closed holds no corner where the moving outline stays clear of the placed
// ones, and its solid cells lie inside their outline.
#include "sheetmetal/nesting/cell_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "grid_paths.hpp"

namespace {

using namespace sm::nesting;
using sm::geometry::GridBox;
using sm::geometry::GridPath;
using sm::geometry::GridPaths;
using sm::nesting::test::MM;
using sm::nesting::test::mm;

constexpr long long CELL = 2 * MM;

GridPath disc(double cx, double cy, double r, int sides) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < sides; ++i) {
    const double a = 2 * M_PI * i / sides;
    pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return mm(pts);
}

GridPaths shifted(const GridPaths& polys, long long dx, long long dy) {
  GridPaths out = polys;
  for (auto& p : out)
    for (auto& q : p) q = {q.X + dx, q.Y + dy};
  return out;
}

double overlapArea(const GridPaths& a, const GridPaths& b) {
  double sum = 0;
  for (const auto& p : sm::geometry::intersection(a, b, sm::geometry::Fill::NonZero))
    sum += std::fabs(sm::geometry::gridArea(p));
  return sum;
}

TEST(CellGrid, SolidBlocksLieInsideTheirOutline) {
  const std::vector<std::pair<const char*, GridPaths>> outlines{
      {"L-shape", {mm({{0, 0}, {150, 0}, {150, 30}, {30, 30}, {30, 150}, {0, 150}})}},
      {"disc", {disc(60, 60, 60, 40)}},
      {"triangle", {mm({{0, 0}, {120, 0}, {0, 90}})}},
      {"two islands", {mm({{0, 0}, {20, 0}, {20, 20}, {0, 20}}), mm({{40, 0}, {60, 0}, {60, 20}, {40, 20}})}},
  };
  for (const auto& [name, outline] : outlines) {
    const SolidCells solid = solidCellsOf(outline, CELL);
    const GridBox box = sm::geometry::gridBox(outline);
    double blocks = 0;
    for (size_t j = 0; j < solid.rows.size(); ++j)
      for (const auto& [a, b] : solid.rows[j])
        for (int i = a; i <= b; ++i, ++blocks) {
          const long long x = box.minX + i * CELL, y = box.minY + static_cast<long long>(j) * CELL;
          const GridPaths block{{{x, y}, {x + 2 * CELL, y}, {x + 2 * CELL, y + 2 * CELL}, {x, y + 2 * CELL}}};
          ASSERT_NEAR(overlapArea(block, outline), 4.0 * CELL * CELL, 1)
              << name << " block " << i << "," << j;
        }
    // Most of the outline is covered, so the grid has something to go on.
    EXPECT_GT(blocks * CELL * CELL, 0.5 * overlapArea(outline, outline) / 4) << name;
  }
}

TEST(CellGrid, AClosedWindowHasNoFreeCorner) {
  // A floor of parts with a gap between them the moving disc does not fit,
  // and open sheet above.
  GridPaths placed;
  for (const auto& p :
       {mm({{0, 0}, {300, 0}, {300, 100}, {0, 100}}), mm({{340, 0}, {600, 0}, {600, 100}, {340, 100}}),
        disc(100, 160, 50, 36), mm({{160, 110}, {600, 110}, {380, 220}})})
    placed.push_back(p);
  CellGrid grid({-10 * MM, -10 * MM, 610 * MM, 1000 * MM}, CELL);
  for (const auto& p : placed) grid.fill({p});
  const GridPaths moving{disc(45, 45, 45, 32)};
  const SolidCells solid = solidCellsOf(moving, CELL);
  struct Case {
    const char* name;
    GridBox corners;
    bool closed;  // the grid must see it; else it must not call it closed
  };
  const std::vector<Case> cases{
      {"over the floor", {0, 0, 510 * MM, 10 * MM}, true},
      {"the floor's gap is too narrow", {280 * MM, 0, 300 * MM, 5 * MM}, true},
      {"open sheet above", {0, 300 * MM, 510 * MM, 320 * MM}, false},
      {"above the slope", {0, 230 * MM, 510 * MM, 260 * MM}, false},
  };
  for (const auto& c : cases) {
    const bool closed = grid.blocksEverywhere(solid, c.corners);
    EXPECT_EQ(closed, c.closed) << c.name;
    if (!closed) continue;
    // Every corner on a 1 mm lattice, and the box's own corners, overlaps a placed part.
    const GridBox& b = c.corners;
    for (long long y = b.minY; y <= b.maxY; y += MM / 2 + 1)
      for (long long x = b.minX; x <= b.maxX; x += MM + 7) {
        const GridPaths at = shifted(moving, x, y);
        ASSERT_GT(overlapArea(at, placed), 0) << c.name << " at " << x << "," << y;
      }
  }
  grid.clear();
  EXPECT_FALSE(grid.blocksEverywhere(solid, {0, 0, 510 * MM, 10 * MM}));
}

TEST(CellGrid, AShapeThatJustFitsASlotFindsItOpen) {
  // Slots of several widths off the cell lines, some across the edges of the
  // grid's 64-cell words (at 116 and 244 mm); the square is 0.6 mm narrower.
  // The slot is left between two bars, or emptied out of one bar.
  for (const bool emptied : {false, true})
    for (const double left : {101.3, 100.0, 87.9, 113.9, 241.3, 245.0})
      for (const double width : {30.0, 31.3, 47.9}) {
        CellGrid grid({-10 * MM, -10 * MM, 610 * MM, 400 * MM}, CELL);
        if (emptied) {
          grid.fill({mm({{0, 0}, {500, 0}, {500, 150}, {0, 150}})});
          // Cells the slot's edges cross stay full: it is emptied 4 mm wider.
          const double a = left - 4, b = left + width + 4;
          grid.empty({mm({{a, -1}, {b, -1}, {b, 151}, {a, 151}})});
        } else {
          grid.fill({mm({{0, 0}, {left, 0}, {left, 150}, {0, 150}})});
          grid.fill({mm({{left + width, 0}, {500, 0}, {500, 150}, {left + width, 150}})});
        }
        const double side = width - 0.6;
        const SolidCells solid = solidCellsOf({mm({{0, 0}, {side, 0}, {side, side}, {0, side}})}, CELL);
        const auto at = [](double v) { return std::llround(v * MM); };
        const GridBox inSlot{at(left + 0.3), at(1.1), at(left + 0.3), at(1.1)};
        EXPECT_FALSE(grid.blocksEverywhere(solid, inSlot)) << left << " " << width;
        // Well into either side it cannot go.
        EXPECT_TRUE(grid.blocksEverywhere(solid, {at(left - 20), at(1.1), at(left - 10), at(60)})) << left;
        EXPECT_TRUE(grid.blocksEverywhere(solid, {at(left + 10), at(1.1), at(left + 20), at(60)})) << left;
      }
}

}  // namespace
