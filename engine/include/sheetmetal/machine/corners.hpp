// Start corners: which corner of the reference box is the machine's (0, 0).
// Right corners count x to the left, top corners count y downward.
#pragma once

#include <string>
#include <vector>

#include "sheetmetal/machine/js_value.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::machine {

struct Corner {
  std::string key;           // "bottom-left" ...
  std::string programLabel;  // "BOTTOM LEFT" ...
  std::string label;         // "下左" ...
  bool right, top;
  int xSign() const { return right ? -1 : 1; }
  int ySign() const { return top ? -1 : 1; }
  bool flips() const { return right != top; }  // exactly one axis mirrored
};

const std::vector<Corner>& corners();
const Corner* findCorner(const std::string& key);

// A layout point seen from the corner of a box.
struct CornerFrame {
  const Corner* corner;
  double minX, minY, maxX, maxY;  // maxX/maxY NaN when the corner does not need them
  bool flip() const { return corner->flips(); }
  sheet::Point map(sheet::Point p) const;
  double x(double layoutX) const;
  double y(double layoutY) const;
};

// The writers' corner mapping: `corner` absent or null means `fallback`;
// `box` is {minX, minY, maxX, maxY} or {width, height} from the minimum.
CornerFrame cornerMap(const Json& corner, const Json& box, const std::string& fallback = "bottom-left");

}  // namespace sm::machine
