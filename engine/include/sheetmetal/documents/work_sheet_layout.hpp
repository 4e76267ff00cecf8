// The cutting work sheet laid out in millimetres on A4 pages: texts, lines,
// boxes and the places where the page paints the rasterised drawings.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sm::documents {

struct SheetText {
  double x, y;
  std::string text;
  double size = 3.2;
  int weight = 400;
  std::string color;
  bool right = false;  // right-aligned at x
};

struct SheetLine {
  double x1, y1, x2, y2;
  std::string color;
  double width = 0.2;
};

struct SheetBox {
  double x, y, w, h;
  std::string fill;    // empty: none
  std::string stroke;  // empty: none; outlines are 0.25 wide
};

// Where a drawing goes: the page re-draws it with `strokeWidth` (viewBox
// units, so its lines come out 0.22 mm on paper) at pxW x pxH pixels.
struct SheetImage {
  std::string slot;  // "drawing" or "aux"
  double x, y, w, h;
  double strokeWidth;
  double pxW, pxH;
};

// One drawing instruction, in painting order.
struct SheetOp {
  enum Kind { Text, Line, Box, Image } kind;
  SheetText text{};
  SheetLine line{};
  SheetBox box{};
  SheetImage image{};
};

struct SheetPage {
  std::vector<SheetOp> ops;
};

// A cell of a key or list row: the page's rows hold numbers and texts.
struct Cell {
  std::string text;
  bool isNumber = false;
  double number = 0;
};

struct NumberedDim {
  double n;
  std::string label;
};

struct KeyRow {
  Cell name, note, value;
  std::optional<std::string> unit;
};

struct ListRow {
  Cell label, detail, value;
  std::optional<Cell> value2;
};

struct WorkSheetInput {
  std::string name, modeName, unit, no, note, date;
  double drawingW = 100, drawingH = 100;  // viewBox size of the flat drawing
  bool hasAux = false;
  double auxW = 100, auxH = 100;
  std::string auxName = "俯视图";
  std::vector<NumberedDim> dims;
  std::vector<KeyRow> key;
  std::vector<ListRow> list;
  std::vector<std::pair<Cell, Cell>> parameters;
  std::optional<int> decimals;  // number formatting of key values; plain text when absent
  // Width in mm of each character at size 3, weight 600, as the page measured it.
  std::map<std::string, double> charWidths;
};

// Content area and page furniture, in millimetres.
constexpr double MARGIN = 12, CONTENT_RIGHT = 198, CONTENT_WIDTH = 186, CONTENT_LIMIT = 269;
constexpr double PARAM_WRAP_WIDTH = 170;

std::vector<SheetPage> layoutWorkSheet(const WorkSheetInput& in);

// viewBox size of an SVG text's root: absolute values, 1 for zero, 100 x 100 without one.
std::pair<double, double> svgViewBoxSize(const std::string& svg);

// Lines of `text` no wider than `width`, broken before the overflowing character.
std::vector<std::string> wrapByWidths(const std::string& text, double width,
                                      const std::map<std::string, double>& charWidths);

// "①".."⑩" for 1 to 10, else "(" + n + ")".
std::string circledNumber(double n);

}  // namespace sm::documents
