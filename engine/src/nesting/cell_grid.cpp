#include "sheetmetal/nesting/cell_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sm::nesting {
namespace {

using ClipperLib::cInt;
using geometry::GridBox;
using geometry::GridPaths;
using geometry::GridPoint;

cInt floorDiv(cInt a, cInt b) { return a / b - (a % b != 0 && a < 0); }
cInt ceilDiv(cInt a, cInt b) { return -floorDiv(-a, b); }

// Runs [a, b] of blocks k (span × span cells, the first at x0 + k·cell, the
// row's at y0 + row·cell) that lie wholly inside the outline. A block no edge
// meets is wholly inside or wholly outside, and so are neighbours that no
// edge parts: one point a run decides it.
std::vector<std::pair<int, int>> insideRuns(const GridPaths& outline, const GridBox& box, cInt x0, cInt y0,
                                            cInt cell, int span, cInt row) {
  const cInt yb = y0 + row * cell, yt = yb + span * cell;
  const cInt kMin = ceilDiv(box.minX - x0, cell), kMax = floorDiv(box.maxX - x0, cell) - span;
  if (kMax < kMin || yb < box.minY || yt > box.maxY) return {};
  std::vector<char> met(static_cast<size_t>(kMax - kMin + 1), 0);
  for (const auto& path : outline)
    for (size_t i = 0, n = path.size(); i < n; ++i) {
      const GridPoint &u = path[i], &v = path[i + 1 == n ? 0 : i + 1];
      if (std::max(u.Y, v.Y) < yb || std::min(u.Y, v.Y) > yt) continue;
      double xa = double(std::min(u.X, v.X)), xb = double(std::max(u.X, v.X));
      if (u.Y != v.Y) {
        // The edge's x at the band's lines, clamped to the edge.
        const auto xAt = [&](cInt y) {
          const double t =
              double(std::clamp(y, std::min(u.Y, v.Y), std::max(u.Y, v.Y)) - u.Y) / double(v.Y - u.Y);
          return double(u.X) + t * double(v.X - u.X);
        };
        xa = std::min(xAt(yb), xAt(yt));
        xb = std::max(xAt(yb), xAt(yt));
      }
      // A grid step of slack for the rounding.
      const cInt from = std::max(kMin, ceilDiv(static_cast<cInt>(std::floor(xa)) - 1 - x0, cell) - span);
      const cInt to = std::min(kMax, floorDiv(static_cast<cInt>(std::ceil(xb)) + 1 - x0, cell));
      for (cInt k = from; k <= to; ++k) met[static_cast<size_t>(k - kMin)] = 1;
    }
  std::vector<std::pair<int, int>> runs;
  for (cInt k = kMin; k <= kMax;) {
    if (met[static_cast<size_t>(k - kMin)]) {
      ++k;
      continue;
    }
    cInt end = k;
    while (end + 1 <= kMax && !met[static_cast<size_t>(end + 1 - kMin)]) ++end;
    const GridPoint middle{x0 + k * cell + span * cell / 2, yb + span * cell / 2};
    bool inside = false;
    for (const auto& path : outline) inside ^= ClipperLib::PointInPolygon(middle, path) != 0;
    if (inside) runs.push_back({static_cast<int>(k), static_cast<int>(end)});
    k = end + 1;
  }
  return runs;
}

}  // namespace

SolidCells solidCellsOf(const GridPaths& outline, cInt cell) {
  SolidCells solid;
  const GridBox box = geometry::gridBox(outline);
  const GridPaths atCorner = [&] {
    GridPaths out = outline;
    for (auto& path : out)
      for (auto& p : path) p = {p.X - box.minX, p.Y - box.minY};
    return out;
  }();
  const GridBox local{0, 0, box.maxX - box.minX, box.maxY - box.minY};
  for (cInt j = 0; (j + 2) * cell <= local.maxY; ++j) {
    solid.rows.push_back(insideRuns(atCorner, local, 0, 0, cell, 2, j));
    int longest = 0;
    for (const auto& [a, b] : solid.rows.back()) longest = std::max(longest, b - a + 1);
    solid.longest.push_back(longest);
    if (!solid.rows.back().empty())
      solid.lastColumn = std::max(solid.lastColumn, solid.rows.back().back().second);
  }
  for (size_t j = 0; j < solid.rows.size(); ++j)
    if (!solid.rows[j].empty()) solid.widestFirst.push_back(static_cast<int>(j));
  std::stable_sort(solid.widestFirst.begin(), solid.widestFirst.end(),
                   [&](int a, int b) { return solid.longest[size_t(a)] > solid.longest[size_t(b)]; });
  return solid;
}

CellGrid::CellGrid(const GridBox& area, cInt cell)
    : x0_(area.minX - cell), y0_(area.minY - cell), cell_(cell) {
  cols_ = static_cast<int>(floorDiv(area.maxX - x0_, cell) + 2);
  words_ = (cols_ + 63) / 64;
}

void CellGrid::clear() {
  rows_ = 0;
  bits_.clear();
  any_.clear();
  longestFree_.clear();
  freeRuns_.clear();
  covered = 0;
}

void CellGrid::fill(const GridPaths& outline) { mark(outline, true); }

void CellGrid::empty(const GridPaths& outline) { mark(outline, false); }

void CellGrid::mark(const GridPaths& outline, bool full) {
  const GridBox box = geometry::gridBox(outline);
  const cInt first = std::max<cInt>(0, ceilDiv(box.minY - y0_, cell_));
  const cInt last = floorDiv(box.maxY - y0_, cell_) - 1;
  if (last >= rows_) {
    rows_ = static_cast<int>(last + 1);
    bits_.resize(static_cast<size_t>(rows_) * static_cast<size_t>(words_), 0);
    any_.resize(static_cast<size_t>(rows_), 0);
    longestFree_.resize(static_cast<size_t>(rows_), cols_);
    freeRuns_.resize(static_cast<size_t>(rows_));
  }
  for (cInt r = first; r <= last; ++r) {
    const auto runs = insideRuns(outline, box, x0_, y0_, cell_, 1, r);
    for (const auto& path : outline) steps += static_cast<double>(path.size());
    if (runs.empty()) continue;
    uint64_t* row = &bits_[static_cast<size_t>(r) * static_cast<size_t>(words_)];
    for (const auto& [a, b] : runs) {
      // A word at a time: the bits from..to of each word the run reaches.
      const int lo = std::max(a, 0), hi = std::min(b, cols_ - 1);
      for (int c = lo; c <= hi; c = (c / 64 + 1) * 64) {
        const int from = c % 64, to = std::min(hi - (c / 64) * 64, 63);
        const uint64_t bits = (~uint64_t{0} >> (63 - to)) & (~uint64_t{0} << from);
        row[c / 64] = full ? row[c / 64] | bits : row[c / 64] & ~bits;
      }
    }
    any_[static_cast<size_t>(r)] = std::any_of(row, row + words_, [](uint64_t w) { return w != 0; });
    updateFreeRuns(static_cast<int>(r));
  }
}

void CellGrid::updateFreeRuns(int r) {
  const uint64_t* row = &bits_[static_cast<size_t>(r) * static_cast<size_t>(words_)];
  Ranges& runs = freeRuns_[static_cast<size_t>(r)];
  runs.clear();
  int longest = 0;
  // The first column from c on that is full (or free), a word at a time; the
  // grid's own width where none is.
  const auto next = [&](int c, bool fullCell) {
    for (; c < cols_; c = (c / 64 + 1) * 64) {
      const uint64_t word = (fullCell ? row[c / 64] : ~row[c / 64]) & (~uint64_t{0} << (c % 64));
      if (word != 0) return std::min(cols_, (c / 64) * 64 + std::countr_zero(word));
    }
    return cols_;
  };
  for (int c = next(0, false); c < cols_; c = next(c, false)) {
    const int end = next(c, true) - 1;
    runs.push_back({c, end});
    longest = std::max(longest, end - c + 1);
    c = end + 1;
  }
  longestFree_[static_cast<size_t>(r)] = longest;
}

bool CellGrid::positionRowBlocked(const SolidCells& solid, int cy, int cx0, int cx1) const {
  // A row of the outline's blocks longer than every free run of its grid row
  // meets a full cell wherever it goes.
  for (int j : solid.widestFirst) {
    ++steps;
    if (anyFull(cy + j + 1) && longestFree_[static_cast<size_t>(cy + j + 1)] < solid.longest[size_t(j)])
      return true;
  }
  // Positions still open, as ranges: a run of blocks [a, b] over a free run
  // [s, e] of its grid row keeps the positions s - a - 1 .. e - b - 1.
  Ranges& open = open_;
  open.assign(1, {cx0, cx1});
  for (int j : solid.widestFirst) {
    const int r = cy + j + 1;
    if (!anyFull(r)) continue;
    const Ranges& free = freeRuns_[static_cast<size_t>(r)];
    for (const auto& [a, b] : solid.rows[size_t(j)]) {
      steps += static_cast<double>(free.size());
      Ranges& kept = kept_;
      kept.clear();
      size_t k = 0;
      for (const auto& [s, e] : free) {
        const int from = s - a - 1, to = e - b - 1;
        if (from > to) continue;
        while (k < open.size() && open[k].second < from) ++k;
        for (size_t m = k; m < open.size() && open[m].first <= to; ++m)
          kept.push_back({std::max(from, open[m].first), std::min(to, open[m].second)});
      }
      if (kept.empty()) return true;
      open.swap(kept);
    }
  }
  return false;
}

bool CellGrid::blocksEverywhere(const SolidCells& solid, const GridBox& corners) const {
  if (corners.minX > corners.maxX || corners.minY > corners.maxY) return true;
  const cInt cx0 = floorDiv(corners.minX - x0_, cell_), cx1 = floorDiv(corners.maxX - x0_, cell_);
  const cInt cy0 = floorDiv(corners.minY - y0_, cell_), cy1 = floorDiv(corners.maxY - y0_, cell_);
  // The outline's cells must stay on the grid, where the free runs are counted.
  if (cx0 < 0 || cy0 < 0 || cx1 + solid.lastColumn + 1 >= cols_ || solid.widestFirst.empty()) return false;
  // Above the highest full cell nothing blocks.
  if (cy0 >= rows_) return false;
  for (cInt cy = cy0; cy <= cy1; ++cy)
    if (!positionRowBlocked(solid, static_cast<int>(cy), static_cast<int>(cx0), static_cast<int>(cx1)))
      return false;
  return true;
}

}  // namespace sm::nesting
