// Work-sheet documents at the boundary: the page layout in millimetres, the
// raster PDF (bytes as base64) and the work-order numbers.
#include <cmath>
#include <stdexcept>

#include "entries.hpp"
#include "json_args.hpp"
#include "sheetmetal/documents/base64.hpp"
#include "sheetmetal/documents/pdf_writer.hpp"
#include "sheetmetal/documents/work_order_number.hpp"
#include "sheetmetal/documents/work_sheet_layout.hpp"
#include "sheetmetal/number_text.hpp"

namespace sm::api {
namespace {

using namespace sm::documents;

const char* const NO_PAGES = "PDF 至少需要一页图纸";
const char* const BAD_IMAGE = "PDF 页面图像无效";
const char* const BAD_PAGE_SIZE = "PDF 页面尺寸无效";
const char* const NO_DRAWING = "作业单展开图几何无效";
const char* const BAD_DAY = "作业单日期无效";
const char* const BAD_NUMBER = "作业单号无效";

// A missing key or a non-number refuses the page as BAD_IMAGE. Finiteness is not checked here.
double imageSide(const Json& page, const char* key) {
  const auto it = page.find(key);
  if (it == page.end() || !it->is_number()) throw RequestError(BAD_IMAGE);
  return it->get<double>();
}

std::string imageText(const Json& page, const char* key) {
  const auto it = page.find(key);
  if (it == page.end() || !it->is_string()) throw RequestError(BAD_IMAGE);
  return it->get<std::string>();
}

// Absent means A4; anything else that is not a number (the page's NaN arrives
// as null) is refused rather than quietly replaced by the default.
std::optional<double> pageSide(const Json& page, const char* key) {
  const auto it = page.find(key);
  if (it == page.end()) return std::nullopt;
  if (!it->is_number()) throw RequestError(BAD_PAGE_SIZE);
  return it->get<double>();
}

// A page that is not an object is refused. The base64 data is decoded with BAD_IMAGE as its error
// message, so undecodable data refuses the request too. "pw" and "ph" stay optional.
PageImage pageImageOf(const Json& page) {
  if (!page.is_object()) throw RequestError(BAD_IMAGE);
  PageImage p;
  p.w = imageSide(page, "w");
  p.h = imageSide(page, "h");
  p.cs = imageText(page, "cs");
  p.filter = imageText(page, "filter");
  p.data = base64Decode(imageText(page, "data"), BAD_IMAGE);
  p.pw = pageSide(page, "pw");
  p.ph = pageSide(page, "ph");
  return p;
}

// "pages" must be a non-empty array. Every page is converted before writing starts, so one bad
// page refuses the whole PDF. The answered "size" is the raw PDF byte count, not the length of the
// base64 text.
Json pdfEntry(const Json& args) {
  const auto pages = args.find("pages");
  if (pages == args.end() || !pages->is_array() || pages->empty()) throw RequestError(NO_PAGES);
  std::vector<PageImage> images;
  for (const Json& page : *pages) images.push_back(pageImageOf(page));
  PdfMeta meta;
  // Metadata is optional: a "meta" that is not an object, or a title or date that is not a string,
  // is ignored rather than refused.
  const Json m = args.value("meta", Json::object());
  if (m.is_object()) {
    if (m.contains("title") && m["title"].is_string()) meta.title = m["title"].get<std::string>();
    if (m.contains("date") && m["date"].is_string()) meta.date = m["date"].get<std::string>();
  }
  const Bytes pdf = writePdf(images, meta);
  return Json{{"data", base64Encode(pdf)}, {"size", pdf.size()}};
}

// The day must be exactly six ASCII digits. For example, "123456" passes, while "12345" and
// "12a456" are refused with BAD_DAY.
std::string dayArg(const Json& args) {
  const auto it = args.find("day");
  if (it == args.end() || !it->is_string()) throw RequestError(BAD_DAY);
  const std::string day = it->get<std::string>();
  if (day.size() != 6 || day.find_first_not_of("0123456789") != std::string::npos)
    throw RequestError(BAD_DAY);
  return day;
}

// A stored counter is page state: anything missing or malformed counts as a fresh day.
WorkOrderCounter counterArg(const Json& args) {
  WorkOrderCounter c;
  const Json j = args.value("counter", Json());
  if (!j.is_object()) return c;
  if (j.contains("d") && j["d"].is_string()) c.d = j["d"].get<std::string>();
  if (j.contains("n") && j["n"].is_number()) {
    const double n = j["n"].get<double>();
    // `n` is kept only when finite and in (0, 1e15), then floored: 3.7 becomes 3, while 0, -2, NaN
    // or 1e15 leave the default. The upper bound keeps the cast within long long.
    if (std::isfinite(n) && n > 0 && n < 1e15) c.n = static_cast<long long>(std::floor(n));
  }
  if (j.contains("used") && j["used"].is_array())
    for (const Json& u : j["used"])
      if (u.is_string()) c.used.push_back(u.get<std::string>());
  return c;
}

Json counterJson(const WorkOrderCounter& c) { return Json{{"d", c.d}, {"n", c.n}, {"used", c.used}}; }

Json nextNumberEntry(const Json& args) { return nextNumber(counterArg(args), dayArg(args)); }

// The number must be a string. The updated counter goes back to the page as {d, n, used}, the same
// shape counterArg reads.
Json commitNumberEntry(const Json& args) {
  const auto number = args.find("number");
  if (number == args.end() || !number->is_string()) throw RequestError(BAD_NUMBER);
  return counterJson(commitNumber(counterArg(args), number->get<std::string>(), dayArg(args)));
}

// A row cell as the page's string concatenation writes it.
Cell cellOf(const Json& j) {
  if (j.is_number()) return Cell{numberText(j.get<double>()), true, j.get<double>()};
  if (j.is_string()) return Cell{j.get<std::string>(), false, 0};
  if (j.is_boolean()) return Cell{j.get<bool>() ? "true" : "false", false, 0};
  return Cell{};
}

// A non-array row or an index past its end gives a default Cell, so short rows read as blank
// cells.
Cell cellAt(const Json& row, std::size_t i) { return row.is_array() && i < row.size() ? cellOf(row[i]) : Cell{}; }

std::string textArg(const Json& args, const char* key, const std::string& fallback = "") {
  const auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The empty fallback is a static so the returned reference stays valid when the key is missing or
// not an array.
const Json& listArg(const Json& args, const char* key) {
  static const Json empty = Json::array();
  const auto it = args.find(key);
  return it != args.end() && it->is_array() ? *it : empty;
}

// Missing text fields become empty strings, but "drawingSvg" is required. "auxSvg" is optional,
// and only when present are the aux size and its name, with a default name, set.
WorkSheetInput workSheetInputOf(const Json& args) {
  WorkSheetInput in;
  in.name = textArg(args, "name");
  in.modeName = textArg(args, "modeName");
  in.unit = textArg(args, "unit");
  in.no = textArg(args, "no");
  in.note = textArg(args, "note");
  in.date = textArg(args, "date");
  const std::string drawing = textArg(args, "drawingSvg");
  if (drawing.empty()) throw RequestError(NO_DRAWING);
  std::tie(in.drawingW, in.drawingH) = svgViewBoxSize(drawing);
  const std::string aux = textArg(args, "auxSvg");
  if (!aux.empty()) {
    in.hasAux = true;
    std::tie(in.auxW, in.auxH) = svgViewBoxSize(aux);
    in.auxName = textArg(args, "auxName", "俯视图");
  }
  // Only object entries with a numeric "n" become dims; their label is turned to text through
  // cellOf.
  for (const Json& d : listArg(args, "dims"))
    if (d.is_object() && d.value("n", Json()).is_number())
      in.dims.push_back({argNumber(d, "n"), cellOf(d.value("label", Json())).text});
  for (const Json& r : listArg(args, "key")) {
    KeyRow k{cellAt(r, 0), cellAt(r, 1), cellAt(r, 2), std::nullopt};
    // Key rows read cells 0 to 2 and an optional string unit at index 4; index 3 is not read.
    if (r.is_array() && r.size() > 4 && r[4].is_string()) k.unit = r[4].get<std::string>();
    in.key.push_back(std::move(k));
  }
  for (const Json& r : listArg(args, "list")) {
    ListRow l{cellAt(r, 0), cellAt(r, 1), cellAt(r, 2), std::nullopt};
    // A list row's second value comes from index 3 unless that cell is null or missing.
    if (r.is_array() && r.size() > 3 && !r[3].is_null()) l.value2 = cellOf(r[3]);
    in.list.push_back(std::move(l));
  }
  for (const Json& p : listArg(args, "parameters")) in.parameters.emplace_back(cellAt(p, 0), cellAt(p, 1));
  // A missing or null "decimals" leaves the input's default. Any other value must be a whole count
  // from 0 to 20.
  if (args.contains("decimals") && !args["decimals"].is_null()) {
    const int dp = argCount(args, "decimals", 0);
    if (dp < 0 || dp > 20) throw RequestError("整数参数无效：decimals");
    in.decimals = dp;
  }
  const Json widths = args.value("charWidths", Json::object());
  // Only finite, non-negative numeric widths are kept; other entries are dropped without a
  // refusal.
  if (widths.is_object())
    for (const auto& [ch, w] : widths.items())
      if (w.is_number() && std::isfinite(w.get<double>()) && w.get<double>() >= 0) in.charWidths[ch] = w.get<double>();
  return in;
}

// Box ops are named "rect" and omit fill or stroke when empty, and text alignment becomes "right"
// or "left". A kind outside the switch answers null.
Json opJson(const SheetOp& op) {
  switch (op.kind) {
    case SheetOp::Text:
      return Json{{"op", "text"},        {"x", op.text.x},         {"y", op.text.y},
                  {"text", op.text.text}, {"size", op.text.size},  {"weight", op.text.weight},
                  {"color", op.text.color}, {"align", op.text.right ? "right" : "left"}};
    case SheetOp::Line:
      return Json{{"op", "line"},       {"x1", op.line.x1},       {"y1", op.line.y1},      {"x2", op.line.x2},
                  {"y2", op.line.y2},   {"color", op.line.color}, {"width", op.line.width}};
    case SheetOp::Box: {
      Json j{{"op", "rect"}, {"x", op.box.x}, {"y", op.box.y}, {"w", op.box.w}, {"h", op.box.h}};
      if (!op.box.fill.empty()) j["fill"] = op.box.fill;
      if (!op.box.stroke.empty()) j["stroke"] = op.box.stroke;
      return j;
    }
    case SheetOp::Image:
      return Json{{"op", "image"}, {"slot", op.image.slot}, {"x", op.image.x},
                  {"y", op.image.y}, {"w", op.image.w},     {"h", op.image.h},
                  {"strokeWidth", op.image.strokeWidth},    {"pxW", op.image.pxW},
                  {"pxH", op.image.pxH}};
  }
  return Json();
}

// Ops keep their order within each page, and the whole answer passes through finiteAnswer.
Json workSheetLayoutEntry(const Json& args) {
  Json pages = Json::array();
  for (const SheetPage& page : layoutWorkSheet(workSheetInputOf(args))) {
    Json ops = Json::array();
    for (const SheetOp& op : page.ops) ops.push_back(opJson(op));
    pages.push_back(Json{{"ops", std::move(ops)}});
  }
  return finiteAnswer(Json{{"pages", std::move(pages)}});
}

}  // namespace

void addDocumentsEntries(EntryTable& t) {
  t["documents.pdf"] = pdfEntry;
  t["documents.nextNumber"] = nextNumberEntry;
  t["documents.commitNumber"] = commitNumberEntry;
  t["documents.workSheetLayout"] = workSheetLayoutEntry;
}

}  // namespace sm::api
