// Whole-set strips: the label that names their page range, the page lines
// read from their CUT geometry, and the geometry of a run of pages.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting {

struct PageRangeLabel {
  int first = 0, last = 0;
  size_t from = 0, to = 0;  // byte span of the range text ("第" .. final "页") in the label
};

// The page range a whole-set label names ("整套（第 1 边页 至 第 12 页）").
std::optional<PageRangeLabel> pageRangeOf(const std::string& label);
// The label with its range text replaced by the range a..b.
std::string relabelled(const std::string& label, const PageRangeLabel& range, int first, int last);

struct PageLine {
  std::vector<sheet::Point> points;  // ordered by x
  double minY = 0, maxY = 0;
};

struct PageLines {
  std::vector<PageLine> lines;  // lower edge, seams, upper edge: page k lies between lines k-1 and k
  int direction = 1;            // +1: pages stacked towards increasing y
};

// Empty when the CUT geometry does not read as a strip.
std::optional<PageLines> pageLinesOf(const std::vector<sheet::SheetEntity>& entities);

// Extent along the page direction of pages a..b (1-based within `lines`).
double pagesWidth(const PageLines& lines, int a, int b);

// A closed frame of lines a-1 and b, and the shared seams a..b-1 as open polylines.
std::vector<sheet::SheetEntity> pagesGeometry(const PageLines& lines, int a, int b);

}  // namespace sm::nesting
