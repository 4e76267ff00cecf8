// The drawing as one line of SVG at 1:1 in millimetres, y flipped once.
#include <cmath>
#include <map>

#include "sheetmetal/sheet/sheet_geometry.hpp"

namespace sm::sheet {
namespace {

constexpr const char* STROKE_ERROR = "图纸线宽必须为正数";
constexpr const char* NOTE_ERROR = "图纸文字坐标或字号无效";
constexpr double MARGIN = 1;                         // mm on every side
constexpr double WIDE_CHAR = 1, NARROW_CHAR = 0.65;  // text widths in heights

// Replaces the five XML special characters so that text and layer names are valid both as element
// content and inside quoted attributes. All other bytes, including multi-byte UTF-8, pass through
// unchanged.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Estimated text width in heights: code points above U+00FF count as wide.
double textWidth(const std::string& s) {
  double w = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte fixes the sequence length: below 0x80 is one byte, 0xC0 to 0xDF is two, 0xE0
    // to 0xEF is three, and 0xF0 and above is four. A stray continuation byte counts as a single
    // character.
    const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    unsigned cp = c;
    // Only two-byte sequences are decoded. For example, "é" (0xC3 0xA9) gives 0xE9, which is
    // narrow, while any three- or four-byte character counts as wide. A lone lead byte at the end
    // of the string keeps its own value, which is at most 0xFF, so it counts as narrow.
    if (len == 2 && i + 1 < s.size())
      cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
    w += len >= 3 || cp > 0xFF ? WIDE_CHAR : NARROW_CHAR;
    i += len;
  }
  return w;
}

void checkNote(const SheetAnnotation& a) {
  // Bad annotation values are refused here, before they can widen the bounding box into NaN or
  // infinity.
  if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.angle) || !std::isfinite(a.height) ||
      a.height <= 0)
    throw GeometryError(NOTE_ERROR);
}

void widen(Bounds& b, Point p) {
  b.minX = std::min(b.minX, p.x), b.maxX = std::max(b.maxX, p.x);
  b.minY = std::min(b.minY, p.y), b.maxY = std::max(b.maxY, p.y);
}

void addNote(Bounds& b, const SheetAnnotation& a) {
  const double w = textWidth(a.text) * a.height;
  // Unknown anchors get a zero offset, which matches anchorOf rendering them as "start".
  const double left = a.anchor == "end" ? -w : a.anchor == "middle" ? -w / 2 : 0;
  for (double x : {left, left + w})
    for (double y : {-a.height, a.height}) {
      const Point r = rotate(Point{x, y}, a.angle);
      widen(b, Point{r.x + a.x, r.y + a.y});
    }
}

std::string anchorOf(const std::string& a) { return a == "middle" || a == "end" ? a : "start"; }

std::string noteElement(const SheetAnnotation& a) {
  // scale(1 -1) undoes the outer group's y flip so that text reads upright. A white stroke 0.15
  // heights wide is painted under the fill as a halo.
  return "<text transform=\"translate(" + svgCoord(a.x) + " " + svgCoord(a.y) + ") rotate(" +
         svgCoord(a.angle) + ") scale(1 -1)\" font-family=\"sans-serif\" font-size=\"" + svgCoord(a.height) +
         "\" text-anchor=\"" + anchorOf(a.anchor) +
         "\" dominant-baseline=\"central\" fill=\"black\" stroke=\"white\" stroke-width=\"" +
         svgCoord(0.15 * a.height) + "\" stroke-linejoin=\"round\" paint-order=\"stroke fill\">" +
         escaped(a.text) + "</text>";
}

bool solidLayer(const std::string& layer) { return layer == "CUT" || layer == "MARK" || layer == "TEXT"; }

}  // namespace

std::string sheetSvg(const SheetGeometry& g, const DXFProfile& profile, double strokeWidth) {
  // A NaN, infinite, zero or negative width throws before any output is built.
  if (!std::isfinite(strokeWidth) || strokeWidth <= 0) throw GeometryError(STROKE_ERROR);
  const std::vector<SheetEntity> entities = filter(profile, g.entities);
  Bounds box = bounds(entities);
  // Annotations are drawn, and counted in the bounds, only when the profile includes text.
  const std::vector<SheetAnnotation> notes =
      profile.includeText ? g.annotations : std::vector<SheetAnnotation>{};
  for (const auto& a : notes) {
    checkNote(a);
    addNote(box, a);
  }
  // Layers in the order each first occurs.
  std::vector<std::pair<std::string, std::string>> groups;
  // slot maps each layer to its index in groups, so groups keep first-occurrence order instead of
  // the map's sorted order.
  std::map<std::string, size_t> slot;
  for (const auto& e : entities) {
    auto [it, fresh] = slot.emplace(e.layer, groups.size());
    if (fresh) groups.push_back({e.layer, ""});
    groups[it->second].second += "<path d=\"" + svgPathData(e) + "\"/>";
  }
  if (!notes.empty()) {
    // The annotations go into their own group, appended after every entity layer so they are drawn
    // on top.
    groups.push_back({"TEXT", ""});
    for (const auto& a : notes) groups.back().second += noteElement(a);
  }
  // Each side gets a 1 mm margin; for example, x from 0 to 100 gives W = 102.
  const double W = box.maxX - box.minX + 2 * MARGIN, H = box.maxY - box.minY + 2 * MARGIN;
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      svgCoord(W) + "mm\" height=\"" + svgCoord(H) + "mm\" viewBox=\"" + svgCoord(box.minX - MARGIN) + " " +
      svgCoord(box.minY - MARGIN) + " " + svgCoord(W) + " " + svgCoord(H) +
      "\"><title>SheetGeometry mm 1:1</title><g transform=\"translate(0 " + svgCoord(box.minY + box.maxY) +
      ") scale(1 -1)\" fill=\"none\" stroke=\"black\" stroke-width=\"" + svgCoord(strokeWidth) + "\">";
  for (const auto& [layer, body] : groups) {
    out += "<g data-layer=\"" + escaped(layer) + "\"";
    // Layers other than CUT, MARK and TEXT are dashed at 10:5 stroke widths; for example, a 0.5
    // stroke gives "5 2.5".
    if (!solidLayer(layer))
      out += " stroke-dasharray=\"" + svgCoord(10 * strokeWidth) + " " + svgCoord(5 * strokeWidth) + "\"";
    out += ">" + body + "</g>";
  }
  return out + "</g></svg>";
}

}  // namespace sm::sheet
