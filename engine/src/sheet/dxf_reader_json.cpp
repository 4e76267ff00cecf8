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

}  // namespace sm::sheet
