// A coarse raster of the sheet: the cells wholly inside placed outlines. Where
// a moving outline, at every position of a window, holds a whole cell that a
// placed outline also holds wholly, the two overlap there everywhere: the
// window has no free place and its no-fit polygons need not be united.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"

namespace sm::nesting {

// Blocks of 2 × 2 cells wholly inside an outline, relative to its box
// corner: block (i, j) is [i, i + 2] × [j, j + 2] cells. Wherever the corner
// lies within a cell, cell (i + 1, j + 1) of that cell's grid lies inside.
struct SolidCells {
  std::vector<std::vector<std::pair<int, int>>> rows;  // runs of block columns, first to last
  std::vector<int> longest;                            // longest run of each row
  std::vector<int> widestFirst;                        // row indices, longest run first
  int lastColumn = 0;                                  // of any block
};

SolidCells solidCellsOf(const geometry::GridPaths& outline, ClipperLib::cInt cell);

class CellGrid {
 public:
  // Cells of side `cell` covering `area` (with a cell to spare).
  CellGrid(const geometry::GridBox& area, ClipperLib::cInt cell);

  ClipperLib::cInt cell() const { return cell_; }
  // Marks the cells wholly inside the outline (outer boundaries, non-overlapping).
  void fill(const geometry::GridPaths& outline);
  // Frees the cells `fill` marks for the outline (a neighbour's too, where
  // outlines overlap: fewer full cells only close fewer windows).
  void empty(const geometry::GridPaths& outline);
  void clear();
  // Whether the outline of `solid`, with its box corner anywhere in
  // `corners`, always holds a cell that is full. False where unsure.
  bool blocksEverywhere(const SolidCells& solid, const geometry::GridBox& corners) const;

  size_t covered = 0;        // outlines filled so far, for the caller's bookkeeping
  mutable double steps = 0;  // row and run steps taken so far, for the caller's work count

 private:
  bool anyFull(int row) const { return row >= 0 && row < rows_ && any_[static_cast<size_t>(row)]; }
  void mark(const geometry::GridPaths& outline, bool full);
  bool positionRowBlocked(const SolidCells& solid, int cy, int cx0, int cx1) const;
  using Ranges = std::vector<std::pair<int, int>>;
  void updateFreeRuns(int row);

  ClipperLib::cInt x0_, y0_, cell_;
  int cols_, words_, rows_ = 0;
  std::vector<uint64_t> bits_;    // rows_ × words_, bit c of a row: cell c is full
  std::vector<char> any_;         // per row: any cell full
  std::vector<int> longestFree_;  // per row: longest run of free cells
  std::vector<Ranges> freeRuns_;  // per row: its runs of free cells, first to last
  mutable Ranges open_, kept_;    // reused by each test
};

}  // namespace sm::nesting
