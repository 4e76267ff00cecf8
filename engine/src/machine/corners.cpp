/*
 * Holds the four sheet corners a program can start from and maps layout coordinates into a machine
 * frame measured from the chosen corner. cornerMap picks the corner from its JSON key, or the
 * fallback when the key is null. It then reads the part-group box and checks that the box sides
 * this corner needs are usable. CornerFrame mirrors x about maxX for right corners and y about
 * maxY for top corners; otherwise it subtracts minX or minY.
 */
#include "sheetmetal/machine/corners.hpp"

#include <cmath>
#include <limits>

#include "sheetmetal/machine/postprocessors.hpp"

namespace sm::machine {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double boxNumber(const Json& box, const char* key, double fallback) {
  return given(box, key) ? numberOf(box[key]) : fallback;
}

}  // namespace

const std::vector<Corner>& corners() {
  // The two flags mark right and top corners and choose how CornerFrame measures each axis.
  static const std::vector<Corner> table = {
      {"bottom-left", "BOTTOM LEFT", "下左", false, false},
      {"bottom-right", "BOTTOM RIGHT", "下右", true, false},
      {"top-left", "TOP LEFT", "上左", false, true},
      {"top-right", "TOP RIGHT", "上右", true, true},
  };
  return table;
}

const Corner* findCorner(const std::string& key) {
  for (const auto& c : corners())
    if (c.key == key) return &c;
  return nullptr;
}

// For example, with a right corner and maxX 500, layout x 120 maps to 380. With a left corner and
// minX 20, it maps to 100.
double CornerFrame::x(double layoutX) const { return corner->right ? maxX - layoutX : layoutX - minX; }
double CornerFrame::y(double layoutY) const { return corner->top ? maxY - layoutY : layoutY - minY; }
sheet::Point CornerFrame::map(sheet::Point p) const { return {x(p.x), y(p.y)}; }

CornerFrame cornerMap(const Json& corner, const Json& box, const std::string& fallback) {
  // A value that is neither null nor a string becomes an empty key, which matches no corner and
  // throws.
  const Corner* c = findCorner(corner.is_null()     ? fallback
                               : corner.is_string() ? corner.get<std::string>()
                                                    : "");
  if (!c) throw MachineError("切割起点无效");
  const double minX = boxNumber(box, "minX", 0), minY = boxNumber(box, "minY", 0);
  // The max side comes from maxX, else from minX plus width. Without either it is NaN, which fails
  // the check below only for corners that need it.
  const double maxX = given(box, "maxX")    ? numberOf(box["maxX"])
                      : given(box, "width") ? minX + numberOf(box["width"])
                                            : NaN;
  const double maxY = given(box, "maxY")     ? numberOf(box["maxY"])
                      : given(box, "height") ? minY + numberOf(box["height"])
                                             : NaN;
  if (!std::isfinite(minX) || !std::isfinite(minY)) throw MachineError("切割起点需要有效的零件组外包框");
  // A NaN max makes the comparison false, so right or top corners throw. Bottom-left needs only a
  // finite minX and minY.
  if ((c->right && !(maxX > minX)) || (c->top && !(maxY > minY)))
    throw MachineError("切割起点不在下左时，需要有效的零件组外包框（按角换算机器坐标）");
  return CornerFrame{c, minX, minY, maxX, maxY};
}

}  // namespace sm::machine
