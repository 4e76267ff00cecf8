#include "sheetmetal/sheet/dxf_reader_json.hpp"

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

// A list as Json would dump it, one element's tree at a time.
template <class T>
void writeList(const std::vector<T>& items, std::string& piece,
               const std::function<void(std::string_view)>& write) {
  piece += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) piece += ',';
    piece += Json(items[i]).dump();
    if (piece.size() >= PIECE_BYTES) {
      write(piece);
      piece.clear();
    }
  }
  piece += ']';
}

}  // namespace

// Keys in the order Json's sorted objects dump them.
void writeDxfDocumentJson(const DxfDocument& d, const std::function<void(std::string_view)>& write) {
  std::string piece = "{\"annotations\":";
  writeList(d.annotations, piece, write);
  piece += ",\"entities\":";
  writeList(d.entities, piece, write);
  piece += ",\"scale\":" + Json(d.scale).dump() + ",\"unit\":" + Json(d.unit).dump() +
           ",\"unitsDeclared\":" + Json(d.unitsDeclared).dump() + ",\"warnings\":";
  writeList(d.warnings, piece, write);
  piece += '}';
  write(piece);
}

}  // namespace sm::sheet
