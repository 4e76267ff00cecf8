/*
 * Lays out a printed cutting work sheet as pages of drawing operations (text, line, box and image
 * slots) in millimetres, without rendering anything. Sheet draws in a fixed order, moving a
 * vertical cursor y_ down the current page: header, component line, parameter box, drawing, three
 * tables, then an optional auxiliary view. A new page starts when a table head or row would pass
 * CONTENT_LIMIT. Footers come last, once the page count is known. Text wraps by per-character
 * widths supplied in the input, and svgViewBoxSize reads a figure's viewBox for its proportions.
 */
#include "sheetmetal/documents/work_sheet_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "sheetmetal/catalogue/values.hpp"
#include "sheetmetal/number_text.hpp"
#include "utf8.hpp"

namespace sm::documents {
namespace {

namespace C {
const char* const ink = "#0B2E66";
const char* const ink2 = "#4A5F7A";
const char* const ink3 = "#8CA0B3";
const char* const accent = "#0066FF";
const char* const rule = "#D3E0EE";
const char* const fill = "#F3F8FD";
const char* const good = "#12805C";
const char* const white = "#FFFFFF";
}  // namespace C

// Cursor start below the header rule drawn at 27.4 mm.
constexpr double HEADER_END = 32.4;
constexpr double HEAD_HEIGHT = 5.6, HEAD_ROOM = 3, ROW_HEIGHT = 4.9;
constexpr double PARAM_LINE = 4.6;
constexpr double BOX_CAPTION = 7.4, IMAGE_TOP = 6.4;
// Free height the auxiliary view needs to stay on the current page.
constexpr double AUX_ROOM = 133;
// Image slots request 6 px per mm, capped at 2600 px a side; PAPER_STROKE is the stroke width in
// mm as printed.
constexpr double PIXELS_PER_MM = 6, MAX_PIXELS = 2600, PAPER_STROKE = 0.22;
constexpr double FALLBACK_CHAR_WIDTH = 3;  // one em at size 3, for a character the page did not measure

const char* const FOOTER_SIGN = "下料人：____________　　审核：____________　　日期：____________";
const char* const FOOTER_BRAND = "沃岚钣金 · 让复杂的钣金下料更简单精确　第 ";

std::string trim(const std::string& s) { return catalogue::trimJs(s); }

// JavaScript's isFinite(+text) for a non-empty text.
std::optional<double> numberInText(const std::string& text) {
  // strtod must consume the whole trimmed text, so "12mm" is refused while " 1e3 " gives 1000.
  const std::string t = trim(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool hasDigit(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct DimParts {
  std::string name, value;
  bool hasBlank;
};

// Splits at the last space, so "B 1200" → name "B", value "1200". A label without a space is all
// name, with hasBlank false.
DimParts splitLabel(const std::string& label) {
  const auto blank = label.rfind(' ');
  if (blank == std::string::npos) return {label, "", false};
  return {label.substr(0, blank), label.substr(blank + 1), true};
}

class Sheet {
 public:
  explicit Sheet(const WorkSheetInput& in) : in_(in) {}

  // Each step starts at the y_ the previous one left, so this order is the page order.
  std::vector<SheetPage> build() {
    newPage();
    componentLine();
    parameterBox();
    drawingBox();
    dimsTable();
    keyTable();
    listTable();
    if (in_.hasAux) auxView();
    footers();
    return std::move(pages_);
  }

 private:
  const WorkSheetInput& in_;
  std::vector<SheetPage> pages_;
  // Only footers() moves at_ back to earlier pages, setting it for each page in turn.
  std::size_t at_ = 0;  // the page the primitives draw on
  double y_ = MARGIN;
  std::string tableTitle_;

  void text(double x, double y, std::string s, double size, int weight, const char* color, bool right = false) {
    SheetOp op{SheetOp::Text};
    op.text = {x, y, std::move(s), size, weight, color, right};
    pages_[at_].ops.push_back(std::move(op));
  }
  void line(double x1, double y1, double x2, double y2, const char* color, double width) {
    SheetOp op{SheetOp::Line};
    op.line = {x1, y1, x2, y2, color, width};
    pages_[at_].ops.push_back(std::move(op));
  }
  void box(double x, double y, double w, double h, const char* fill, const char* stroke) {
    SheetOp op{SheetOp::Box};
    op.box = {x, y, w, h, fill, stroke};
    pages_[at_].ops.push_back(std::move(op));
  }
  // The slot is centred in the content width. Its pixel size is 6 px/mm, e.g. 150 mm → 900 px,
  // while 500 mm caps at 2600.
  void image(const char* slot, double y, double w, double h, double strokeWidth) {
    SheetOp op{SheetOp::Image};
    op.image = {slot,
                MARGIN + (CONTENT_WIDTH - w) / 2,
                y,
                w,
                h,
                strokeWidth,
                jsRound(std::min(MAX_PIXELS, PIXELS_PER_MM * w)),
                jsRound(std::min(MAX_PIXELS, PIXELS_PER_MM * h))};
    pages_[at_].ops.push_back(std::move(op));
  }

  // Every page gets the same header, and y_ restarts below it.
  void newPage() {
    pages_.emplace_back();
    at_ = pages_.size() - 1;
    text(MARGIN, 18.4, "沃岚钣金", 6.4, 800, C::ink);
    text(MARGIN, 22.8, "保温外护 · 下料作业单", 2.6, 400, C::ink3);
    text(CONTENT_RIGHT, 17.6, "下料作业单", 5.4, 800, C::accent, true);
    text(CONTENT_RIGHT, 21.8, "单号 " + in_.no, 2.9, 400, C::ink2, true);
    text(CONTENT_RIGHT, 25.4, "日期 " + in_.date, 2.9, 400, C::ink2, true);
    line(MARGIN, 27.4, CONTENT_RIGHT, 27.4, C::ink, 0.5);
    y_ = HEADER_END;
  }

  void componentLine() {
    std::string title = "构件　" + in_.name;
    if (!in_.modeName.empty()) title += " ｜ " + in_.modeName;
    text(MARGIN, y_, title, 3.4, 700, C::ink);
    text(CONTENT_RIGHT, y_, "单位 " + in_.unit, 3, 400, C::ink2, true);
    if (!in_.note.empty()) text(MARGIN, y_ + 4.6, "管线 / 部位　" + in_.note, 3, 700, C::good);
    y_ += in_.note.empty() ? 3 : 8.2;
  }

  void parameterBox() {
    std::string joined;
    for (std::size_t i = 0; i < in_.parameters.size(); ++i)
      joined += (i ? "　·　" : "") + in_.parameters[i].first.text + " " + in_.parameters[i].second.text;
    const auto lines = wrapByWidths(joined, PARAM_WRAP_WIDTH, in_.charWidths);
    // The box is one PARAM_LINE taller than its lines, e.g. 2 lines → 13.8 mm.
    const double bh = PARAM_LINE * lines.size() + PARAM_LINE;
    box(MARGIN, y_, CONTENT_WIDTH, bh, C::fill, C::rule);
    text(14.4, y_ + 4.6, "参数", 2.8, 700, C::accent);
    for (std::size_t i = 0; i < lines.size(); ++i)
      text(24, y_ + 4.6 + PARAM_LINE * i, lines[i], 3, 600, C::ink2);
    y_ += bh + 5;
  }

  // The drawing shrinks (down to 60 mm) so the tables fit below it where they can.
  void drawingBox() {
    // Worked example with maxH = 80. With ar = 2, dw = min(180, max(40, 160)) = 160 and dh = 80.
    // With ar = 0.2, dw = max(40, 16) = 40 gives dh = 200 > 80, so dh drops to 80 and dw to 16.
    const double ar = in_.drawingW / in_.drawingH;
    const std::size_t rows = in_.dims.size() + in_.key.size() + in_.list.size();
    const int heads = !in_.dims.empty() + !in_.key.empty() + !in_.list.empty();
    const double tableH = ROW_HEIGHT * rows + HEAD_HEIGHT * heads;
    // Space left after setting aside 19.4 mm; the drawing gets what the tables leave, bounded to
    // 60–115 mm high.
    const double available = CONTENT_LIMIT - y_ - 19.4;
    const double maxH = std::min(115.0, std::max(60.0, available - tableH));
    double dw = std::min(180.0, std::max(40.0, maxH * ar)), dh = dw / ar;
    if (dh > maxH) {
      dh = maxH;
      dw = dh * ar;
    }
    const double bh = dh + BOX_CAPTION;
    box(MARGIN, y_, CONTENT_WIDTH, bh, "", C::rule);
    text(14.4, y_ + 4.2, "展开图（按页缩放，不可量图下料 · [编号] 对应下表）", 2.6, 400, C::ink3);
    // Centred vertically below the caption. The stroke width is in drawing units so it prints at
    // PAPER_STROKE mm: drawingW 400 shown at 160 mm gives 0.22 × 400 / 160 = 0.55.
    image("drawing", y_ + IMAGE_TOP + (bh - IMAGE_TOP - dh) / 2, dw, dh, PAPER_STROKE * in_.drawingW / dw);
    y_ += bh + 6;
  }

  // A new page when `need` does not fit; before a row the table's head bar is repeated.
  void room(double need, bool beforeRow) {
    // A head asks for its bar plus HEAD_ROOM so it is never left alone at a page bottom, and a row
    // asks for its own height. On a new page a continuation note is written, and before a row the
    // head bar is repeated so the table keeps its title.
    if (y_ + need <= CONTENT_LIMIT) return;
    newPage();
    text(CONTENT_RIGHT, y_ + 1.6, "（接上页 · 图纸见第 1 页 · 单号 " + in_.no + "）", 2.6, 400, C::ink3,
         true);
    y_ += 3.4;
    if (beforeRow) headBar();
  }

  void headBar() {
    box(MARGIN, y_, CONTENT_WIDTH, HEAD_HEIGHT, C::accent, C::accent);
    text(14, y_ + 4, tableTitle_, 2.9, 700, C::white);
    y_ += HEAD_HEIGHT;
  }

  void head(std::string title) {
    // Kept so room() can repeat the bar on later pages.
    tableTitle_ = std::move(title);
    room(HEAD_HEIGHT + HEAD_ROOM, false);
    headBar();
  }

  void row(const std::string& a, const std::string& b, bool shaded) {
    room(ROW_HEIGHT, true);
    if (shaded) box(MARGIN, y_, CONTENT_WIDTH, ROW_HEIGHT, C::fill, "");
    // The value is right-aligned at x = 196 and the name left-aligned at x = 14.
    if (!b.empty()) text(196, y_ + 3.6, b, 3, 700, C::ink, true);
    text(14, y_ + 3.6, a, 3, 600, C::ink);
    line(MARGIN, y_ + ROW_HEIGHT, CONTENT_RIGHT, y_ + ROW_HEIGHT, C::rule, 0.25);
    y_ += ROW_HEIGHT;
  }

  void dimsTable() {
    if (in_.dims.empty()) return;
    std::vector<NumberedDim> dims = in_.dims;
    // stable_sort keeps dims with equal numbers in drawing order.
    std::stable_sort(dims.begin(), dims.end(), [](const auto& a, const auto& b) { return a.n < b.n; });
    head("图上编号（与展开图上的 [编号] 一一对应）");
    for (std::size_t i = 0; i < dims.size(); ++i) {
      const DimParts p = splitLabel(dims[i].label);
      // Only a label with a space gets a value with the unit; shading starts on the first row and
      // alternates.
      row(circledNumber(dims[i].n) + "　" + p.name, p.hasBlank ? p.value + " " + in_.unit : "", i % 2 == 0);
    }
  }

  // By name and value the last match counts; by value alone the first in drawing order.
  const NumberedDim* matchingDim(const KeyRow& k) const {
    const std::string name = trim(k.name.text), value = trim(k.value.text);
    const NumberedDim* byName = nullptr;
    const NumberedDim* byValue = nullptr;
    for (const NumberedDim& d : in_.dims) {
      const DimParts p = splitLabel(d.label);
      // A dim qualifies only when its label has a value part equal to the key's trimmed value.
      // byName is overwritten on each name match, so the last one wins, while byValue is set once.
      if (trim(p.value) != value || !p.hasBlank) continue;
      if (trim(p.name) == name) byName = &d;
      if (!byValue) byValue = &d;
    }
    return byName ? byName : byValue;
  }

  std::string keyValue(const KeyRow& k) const {
    // A typed number is used as is; text counts as a number only when all of it is numeric. It is
    // reformatted only when the input fixes a decimal count; otherwise the text stays as typed.
    const auto number = k.value.isNumber ? std::optional<double>(k.value.number) : numberInText(k.value.text);
    std::string v = number && in_.decimals ? catalogue::fmt(*number, *in_.decimals) : k.value.text;
    // A blank value shows a dash, so the value column is never empty.
    if (trim(v).empty()) v = "—";
    // A row's own unit wins, even an empty one (counts such as "2 片" carry theirs in the value).
    if (k.unit) return k.unit->empty() ? v : v + " " + *k.unit;
    // Without its own unit, a row takes the sheet's unit.
    return v + " " + in_.unit;
  }

  void keyTable() {
    if (in_.key.empty()) return;
    head("关键尺寸（下料用）");
    for (std::size_t i = 0; i < in_.key.size(); ++i) {
      const KeyRow& k = in_.key[i];
      std::string a = std::to_string(i + 1) + ". " + k.name.text;
      if (!k.note.text.empty()) a += "（" + k.note.text + "）";
      if (const NumberedDim* d = matchingDim(k)) a += "　图 " + circledNumber(d->n);
      row(a, keyValue(k), i % 2 == 0);
    }
  }

  void listTable() {
    if (in_.list.empty()) return;
    head("料单（" + std::to_string(in_.list.size()) + " 项）");
    for (std::size_t i = 0; i < in_.list.size(); ++i) {
      const ListRow& r = in_.list[i];
      std::string a = std::to_string(i + 1) + ". " + r.label.text;
      if (!r.detail.text.empty()) a += "（" + r.detail.text + "）";
      // A value without a number ("不显示") is no length: no unit after it.
      std::string b = hasDigit(r.value.text) ? r.value.text + " " + in_.unit : r.value.text;
      // A non-empty second value follows after a full-width space.
      if (r.value2 && !r.value2->text.empty()) b += "　" + r.value2->text;
      row(a, b, i % 2 == 0);
    }
  }

  void auxView() {
    // With less than AUX_ROOM left the view moves to a fresh page, otherwise it starts 8 mm lower.
    if (CONTENT_LIMIT - y_ < AUX_ROOM)
      newPage();
    else
      y_ += 8;
    text(MARGIN, y_, in_.name + " · " + in_.auxName, 3.4, 700, C::ink);
    y_ += 8;
    const double sw = in_.auxW, sh = in_.auxH;
    // Fits 180 mm wide and the remaining height. A 300 × 100 view with 150 mm left gets min(0.6,
    // 1.426) = 0.6, printing at 180 × 60 mm.
    const double scale = std::min(180 / sw, (CONTENT_LIMIT - y_ - BOX_CAPTION) / sh);
    const double bh = sh * scale + BOX_CAPTION;
    box(MARGIN, y_, CONTENT_WIDTH, bh, "", C::rule);
    text(14.4, y_ + 4.2, "辅助视图（按页缩放，不可量图下料）", 2.6, 400, C::ink3);
    // Stroke in view units that prints at PAPER_STROKE mm after scaling.
    image("aux", y_ + IMAGE_TOP, sw * scale, sh * scale, PAPER_STROKE / scale);
    y_ += bh + 6;
  }

  void footers() {
    // Runs after all content so the total is final; every page gets the same footer at y 275–279
    // with "i/total".
    const std::string total = std::to_string(pages_.size());
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      at_ = i;
      line(MARGIN, 275, CONTENT_RIGHT, 275, C::rule, 0.3);
      text(MARGIN, 279, FOOTER_SIGN, 2.8, 400, C::ink2);
      text(CONTENT_RIGHT, 279, FOOTER_BRAND + std::to_string(i + 1) + "/" + total + " 页", 2.6, 400, C::ink3,
           true);
    }
  }
};

// A zero side becomes 1 and a negative one its magnitude.
double viewBoxSide(double v) { return v == 0 ? 1 : std::fabs(v); }

}  // namespace

std::string circledNumber(double n) {
  // 1 to 10 map onto consecutive code points from ①; any other number, e.g. 11 or 2.5, is written
  // in parentheses as "(11)".
  if (n >= 1 && n <= 10 && n == std::floor(n)) return utf8Of(U'①' + static_cast<int>(n) - 1);
  return "(" + numberText(n) + ")";
}

// Greedy wrap by code point: a character that would push the line past width starts a new line,
// unless the line is still empty, so even an over-wide character gets placed. With width 10 and 3
// mm characters, three fit per line. Empty text gives one empty line.
std::vector<std::string> wrapByWidths(const std::string& text, double width,
                                      const std::map<std::string, double>& charWidths) {
  std::vector<std::string> lines(1);
  double used = 0;
  for (char32_t cp : codePoints(text)) {
    const std::string ch = utf8Of(cp);
    const auto it = charWidths.find(ch);
    const double w = it != charWidths.end() ? it->second : FALLBACK_CHAR_WIDTH;
    if (used + w > width && !lines.back().empty()) {
      lines.emplace_back();
      used = 0;
    }
    lines.back() += ch;
    used += w;
  }
  return lines;
}

// Reads the viewBox of the first "<svg" tag, quoted with ' or ", with its four numbers split by
// spaces or commas, and returns width and height. Any failure gives 100 × 100.
std::pair<double, double> svgViewBoxSize(const std::string& svg) {
  const std::pair<double, double> none{100, 100};
  const auto root = svg.find("<svg");
  if (root == std::string::npos) return none;
  const auto close = svg.find('>', root);
  const std::string tag = svg.substr(root, close == std::string::npos ? std::string::npos : close - root);
  const auto at = tag.find("viewBox=");
  // The quote must directly follow "viewBox="; at + 9 > size means there is no character there.
  if (at == std::string::npos || at + 9 > tag.size()) return none;
  const char quote = tag[at + 8];
  const auto end = tag.find(quote, at + 9);
  if ((quote != '"' && quote != '\'') || end == std::string::npos) return none;
  std::string values = tag.substr(at + 9, end - at - 9);
  std::replace(values.begin(), values.end(), ',', ' ');
  std::istringstream in(values);
  double v[4];
  for (double& x : v)
    if (!(in >> x) || !std::isfinite(x)) return none;
  return {viewBoxSide(v[2]), viewBoxSide(v[3])};
}

std::vector<SheetPage> layoutWorkSheet(const WorkSheetInput& in) { return Sheet(in).build(); }

}  // namespace sm::documents
