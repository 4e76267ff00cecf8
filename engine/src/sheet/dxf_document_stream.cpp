/*
 * Writes a DxfDocument as JSON text straight to an output stream, in the key order and number form
 * of nlohmann's dump, without building a Json tree. writeDxfDocumentJson walks the document's
 * lists, and writeEntity and writeAnnotation write each item through one JsonStream. That stream's
 * buffer is the only state they share. It reaches the output stream in pieces of at least 64 KiB,
 * and once more when the JsonStream is destroyed.
 */
#include "sheetmetal/sheet/dxf_document_stream.hpp"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace sm::sheet {
namespace {

constexpr size_t FLUSH_BYTES = 1 << 16;

// Appends JSON text to a buffer that goes to the stream in large pieces.
// Numbers and strings come out as nlohmann's dump writes them: keys in
// sorted order, shortest round-trip digits, non-finite numbers as null.
class JsonStream {
 public:
  // Twice the flush size, so an append that carries the buffer past FLUSH_BYTES usually fits
  // before the flush empties it.
  explicit JsonStream(std::ostream& out) : out_(out) { buffer_.reserve(FLUSH_BYTES * 2); }
  // The last piece, with the closing brace, reaches the stream only here, since
  // writeDxfDocumentJson never flushes on its own.
  ~JsonStream() { flush(); }
  JsonStream(const JsonStream&) = delete;
  JsonStream& operator=(const JsonStream&) = delete;

  JsonStream& raw(std::string_view text) {
    buffer_.append(text);
    if (buffer_.size() >= FLUSH_BYTES) flush();
    return *this;
  }

  JsonStream& key(std::string_view name) { return raw("\"").raw(name).raw("\":"); }

  JsonStream& number(double x) {
    if (!std::isfinite(x)) return raw("null");
    std::array<char, 64> digits{};
    char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), x);
    return raw(std::string_view(digits.data(), static_cast<size_t>(end - digits.data())));
  }

  JsonStream& boolean(bool b) { return raw(b ? "true" : "false"); }

  JsonStream& string(std::string_view s) {
    buffer_.push_back('"');
    for (char c : s) escapeInto(c);
    buffer_.push_back('"');
    // escapeInto appends without the size check, so this empty raw call runs the check once for
    // the whole string.
    return raw("");
  }

  void flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

 private:
  void escapeInto(char c) {
    switch (c) {
      case '"':
        buffer_ += "\\\"";
        return;
      case '\\':
        buffer_ += "\\\\";
        return;
      case '\b':
        buffer_ += "\\b";
        return;
      case '\f':
        buffer_ += "\\f";
        return;
      case '\n':
        buffer_ += "\\n";
        return;
      case '\r':
        buffer_ += "\\r";
        return;
      case '\t':
        buffer_ += "\\t";
        return;
      default:
        break;
    }
    if (static_cast<unsigned char>(c) >= 0x20) return buffer_.push_back(c);
    static constexpr char HEX[] = "0123456789abcdef";
    buffer_ += "\\u00";
    buffer_.push_back(HEX[(c >> 4) & 0xf]);
    buffer_.push_back(HEX[c & 0xf]);
  }

  std::ostream& out_;
  std::string buffer_;
};

template <class T, class Write>
void array(JsonStream& js, const std::vector<T>& items, Write write) {
  js.raw("[");
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) js.raw(",");
    write(items[i]);
  }
  js.raw("]");
}

// Members only where a finite value is present, as the entity's to_json puts them.
void finiteMember(JsonStream& js, bool& first, const char* name, double v) {
  if (!std::isfinite(v)) return;
  js.raw(first ? "" : ",").key(name).number(v);
  first = false;
}

void writeEntity(JsonStream& js, const SheetEntity& e) {
  bool first = true;
  js.raw("{");
  // Keys go in sorted order. A circle's a0 and a1 are NaN and leave no member, so the first member
  // written may be bulges, clockwise, closed or layer.
  finiteMember(js, first, "a0", e.a0);
  finiteMember(js, first, "a1", e.a1);
  // Writes the comma a member needs, then its key and colon, and hands back the stream so the
  // value can follow. first stays true only until some member is written.
  auto member = [&](const char* name) -> JsonStream& {
    js.raw(first ? "" : ",").key(name);
    first = false;
    return js;
  };
  if (!e.bulges.empty()) array(member("bulges"), e.bulges, [&](double b) { js.number(b); });
  if (e.type == "ARC") member("clockwise").boolean(e.clockwise);
  if (e.type == "POLYLINE") member("closed").boolean(e.closed);
  member("layer").string(e.layer);
  // Points are written for every entity, as an empty list when there are none.
  array(member("points"), e.points,
        [&](const Point& p) { js.raw("{").key("x").number(p.x).raw(",").key("y").number(p.y).raw("}"); });
  finiteMember(js, first, "r", e.r);
  member("type").string(e.type);
  finiteMember(js, first, "x", e.x);
  finiteMember(js, first, "y", e.y);
  js.raw("}");
}

void writeAnnotation(JsonStream& js, const SheetAnnotation& a) {
  js.raw("{").key("anchor").string(a.anchor);
  js.raw(",").key("angle").number(a.angle);
  js.raw(",").key("height").number(a.height);
  js.raw(",").key("text").string(a.text);
  js.raw(",").key("x").number(a.x);
  js.raw(",").key("y").number(a.y).raw("}");
}

}  // namespace

void writeDxfDocumentJson(std::ostream& out, const DxfDocument& d) {
  JsonStream js(out);
  js.raw("{").key("annotations");
  array(js, d.annotations, [&](const SheetAnnotation& a) { writeAnnotation(js, a); });
  js.raw(",").key("entities");
  array(js, d.entities, [&](const SheetEntity& e) { writeEntity(js, e); });
  js.raw(",").key("scale").number(d.scale);
  js.raw(",").key("unit").string(d.unit);
  js.raw(",").key("unitsDeclared").boolean(d.unitsDeclared);
  js.raw(",").key("warnings");
  array(js, d.warnings, [&](const std::string& w) { js.string(w); });
  js.raw("}");
}

}  // namespace sm::sheet
