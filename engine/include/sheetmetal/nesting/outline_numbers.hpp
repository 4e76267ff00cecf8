// A part's outline as plain numbers, so an engine that made it (a worker's)
// can hand it to another that holds the same part (the page's): the outline
// of a drawing brought in whole costs the page a long task to make, and
// copying its corners costs next to nothing.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

// Appends the outline's numbers: polygon count, then each polygon's corner
// count and corners (grid x, y), then area, approx, box, overhang, curved.
void appendOutlineNumbers(const PackItem& item, std::vector<double>& out);

// Numbers as bytes arrive: `count` doubles in the machine's byte order, not
// necessarily aligned, read in place.
struct NumbersView {
  const unsigned char* bytes = nullptr;
  size_t count = 0;
};

// Reads one outline written by appendOutlineNumbers from numbers[at...],
// advancing `at`; anything that does not add up is refused as OUTLINE_INVALID.
PackItem outlineFromNumbers(const NumbersView& numbers, size_t& at);

// Names an entity list by its content (hex text): two engines whose lists
// read the same give the same name, so an outline made from one fits the other.
std::string entitiesFingerprint(const std::vector<sheet::SheetEntity>& entities);

inline constexpr const char* OUTLINE_INVALID = "零件轮廓数据不完整";

}  // namespace sm::nesting
