/*
 * Converts a DxfDocument to and from nlohmann Json, and writes the same JSON text the dump would
 * give without building a tree. Two writers share one head and one tail: one writes the entity
 * list itself, the other lets a callback supply the entity items between the brackets.
 * DxfEntityJsonItems writes those items through its own buffer. All text leaves through a write
 * callback in pieces of about 64 KiB, and the order of the flushes keeps the pieces in document
 * order.
 */
#include "sheetmetal/sheet/dxf_reader_json.hpp"

#include <array>
#include <cmath>

#include "sheetmetal/json_text.hpp"

namespace sm::sheet {

void to_json(Json& j, const DxfDocument& d) {
  j = Json{{"unit", d.unit},
           {"scale", d.scale},
           {"unitsDeclared", d.unitsDeclared},
           {"entities", d.entities},
           {"annotations", d.annotations},
           {"warnings", d.warnings}};
}

// Only what mapping needs back: a document the page holds came from the reader.
void from_json(const Json& j, DxfDocument& d) {
  // Starting from a default document, unit and scale keep their defaults. A non-object, or a
  // missing or mistyped member, leaves its part empty rather than failing, and warnings that are
  // not strings are skipped.
  d = DxfDocument{};
  if (!j.is_object()) return;
  if (auto it = j.find("unitsDeclared"); it != j.end() && it->is_boolean()) d.unitsDeclared = it->get<bool>();
  if (auto it = j.find("entities"); it != j.end() && it->is_array())
    d.entities = it->get<std::vector<SheetEntity>>();
  if (auto it = j.find("annotations"); it != j.end() && it->is_array())
    d.annotations = it->get<std::vector<SheetAnnotation>>();
  if (auto it = j.find("warnings"); it != j.end() && it->is_array())
    for (const auto& w : *it)
      if (w.is_string()) d.warnings.push_back(w.get<std::string>());
}

namespace {

constexpr size_t PIECE_BYTES = 1 << 16;

// Writes what Json's dump writes for the same values, without building a
// tree per element: a read of hundreds of thousands of entities spent most
// of its time there.
class JsonText {
 public:
  explicit JsonText(const std::function<void(std::string_view)>& write) : write_(write) {
    // Room for a full piece plus the item that carries it past PIECE_BYTES, when that item is
    // under 4 KiB.
    out_.reserve(PIECE_BYTES + 4096);
  }

  void raw(std::string_view s) { out_ += s; }
  void raw(char c) { out_ += c; }

  // Json's own shortest digits; NaN and the infinities are null.
  void number(double v) { appendJsonNumber(out_, v); }

  void flag(bool b) { raw(b ? "true" : "false"); }

  // Json's escapes; the reader's text is UTF-8.
  void text(std::string_view s) { appendJsonText(out_, s); }

  // Hands over what has gathered once it is a piece's worth.
  void flushIfFull() {
    if (out_.size() >= PIECE_BYTES) flush();
  }

  void flush() {
    // An empty buffer calls nothing, so write never receives an empty piece.
    if (!out_.empty()) write_(out_);
    out_.clear();
  }

 private:
  // Held by reference, so the callback must outlive this writer.
  const std::function<void(std::string_view)>& write_;
  std::string out_;
};

// Keys in the order Json's sorted objects dump them.
void writePoint(JsonText& j, const Point& p) {
  j.raw("{\"x\":");
  j.number(p.x);
  j.raw(",\"y\":");
  j.number(p.y);
  j.raw('}');
}

void writeFinite(JsonText& j, const char* key, double v, bool& first) {
  if (!std::isfinite(v)) return;
  j.raw(first ? "\"" : ",\"");
  j.raw(key);
  j.raw("\":");
  j.number(v);
  first = false;
}

void writeEntity(JsonText& j, const SheetEntity& e) {
  j.raw('{');
  bool first = true;
  writeFinite(j, "a0", e.a0, first);
  writeFinite(j, "a1", e.a1, first);
  if (!e.bulges.empty()) {
    j.raw(first ? "\"bulges\":[" : ",\"bulges\":[");
    for (size_t i = 0; i < e.bulges.size(); ++i) {
      if (i > 0) j.raw(',');
      j.number(e.bulges[i]);
    }
    j.raw(']');
    first = false;
  }
  if (e.type == "ARC") {
    j.raw(first ? "\"clockwise\":" : ",\"clockwise\":");
    j.flag(e.clockwise);
    first = false;
  }
  if (e.type == "POLYLINE") {
    j.raw(first ? "\"closed\":" : ",\"closed\":");
    j.flag(e.closed);
    first = false;
  }
  j.raw(first ? "\"layer\":" : ",\"layer\":");
  j.text(e.layer);
  // points, like layer and type, is written for every entity, even one with no points.
  j.raw(",\"points\":[");
  for (size_t i = 0; i < e.points.size(); ++i) {
    if (i > 0) j.raw(',');
    writePoint(j, e.points[i]);
  }
  j.raw(']');
  first = false;  // the layer came before
  writeFinite(j, "r", e.r, first);
  j.raw(",\"type\":");
  j.text(e.type);
  writeFinite(j, "x", e.x, first);
  writeFinite(j, "y", e.y, first);
  j.raw('}');
}

void writeAnnotation(JsonText& j, const SheetAnnotation& a) {
  j.raw("{\"anchor\":");
  j.text(a.anchor);
  j.raw(",\"angle\":");
  j.number(a.angle);
  j.raw(",\"height\":");
  j.number(a.height);
  j.raw(",\"text\":");
  j.text(a.text);
  j.raw(",\"x\":");
  j.number(a.x);
  j.raw(",\"y\":");
  j.number(a.y);
  j.raw('}');
}

void writeItem(JsonText& j, const SheetEntity& e) { writeEntity(j, e); }
void writeItem(JsonText& j, const SheetAnnotation& a) { writeAnnotation(j, a); }
void writeItem(JsonText& j, const std::string& s) { j.text(s); }

template <class T>
void writeList(JsonText& j, const std::vector<T>& items) {
  j.raw('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) j.raw(',');
    writeItem(j, items[i]);
    // The size is checked only between items, so a piece can run past PIECE_BYTES by one item,
    // however large that item is.
    j.flushIfFull();
  }
  j.raw(']');
}

// The document's keys before the entities' list, in the dump's order.
void writeHead(JsonText& j, const DxfDocument& d) {
  j.raw("{\"annotations\":");
  writeList(j, d.annotations);
  j.raw(",\"entities\":");
}

// The keys after it, and the close.
void writeTail(JsonText& j, const DxfDocument& d) {
  j.raw(",\"scale\":");
  j.number(d.scale);
  j.raw(",\"unit\":");
  j.text(d.unit);
  j.raw(",\"unitsDeclared\":");
  j.flag(d.unitsDeclared);
  j.raw(",\"warnings\":");
  writeList(j, d.warnings);
  j.raw('}');
  // JsonText has no destructor that flushes; without this call the tail would never reach write.
  j.flush();
}

}  // namespace

void writeDxfDocumentJson(const DxfDocument& d, const std::function<void(std::string_view)>& write) {
  JsonText j(write);
  writeHead(j, d);
  writeList(j, d.entities);
  writeTail(j, d);
}

void writeDxfDocumentJson(const DxfDocument& d, const std::function<void(std::string_view)>& write,
                          const std::function<void()>& entityItems) {
  JsonText j(write);
  writeHead(j, d);
  j.raw('[');
  // The head and the opening bracket are handed over before entityItems runs. Its items reach
  // write by another path, so without this flush they would land ahead of the head. Whatever
  // writes the items must also flush before entityItems returns, or they would follow the closing
  // bracket.
  j.flush();
  entityItems();
  j.raw(']');
  writeTail(j, d);
}

// Gives the header's nested type the anonymous JsonText and its constructor.
class DxfEntityJsonItems::Text : public JsonText {
  using JsonText::JsonText;
};

// text_ refers to the member write_, because the parameter is moved from and ends with the
// constructor.
DxfEntityJsonItems::DxfEntityJsonItems(std::function<void(std::string_view)> write)
    : write_(std::move(write)), text_(std::make_unique<Text>(write_)) {}

DxfEntityJsonItems::~DxfEntityJsonItems() = default;

void DxfEntityJsonItems::add(const SheetEntity& e) {
  // first_ carries across calls, so a comma goes before every added item except the first.
  if (!first_) text_->raw(',');
  first_ = false;
  writeEntity(*text_, e);
  text_->flushIfFull();
}

void DxfEntityJsonItems::flush() { text_->flush(); }

}  // namespace sm::sheet
