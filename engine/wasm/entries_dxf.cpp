// DXF reading entry points: the page decodes the bytes, the engine reads the
// text and applies the operator's layer mapping.
#include <algorithm>
#include <new>

#include "entries.hpp"
#include "json_args.hpp"
#include "sheetmetal/sheet/dxf_reader_json.hpp"

namespace sm::api {
namespace {

using namespace sm::sheet;

constexpr const char* NOT_TEXT = "DXF 文件字节无效";
constexpr const char* ANSWER_TOO_LARGE = "DXF 文件过大，内存不足以读取；请拆分图纸后再导入";

const std::string& textOf(const Json& args) {
  const auto it = args.find("text");
  if (it == args.end() || !it->is_string()) throw GeometryError(NOT_TEXT);
  return it->get_ref<const std::string&>();
}

// {text} -> DxfDocument, written straight onto the answer.
void parseDxfEntry(const Json& args, std::string& answer) {
  try {
    writeDxfDocumentJson(parseDxfR12(textOf(args)), [&](std::string_view piece) { answer += piece; });
  } catch (const std::bad_alloc&) {
    throw GeometryError(ANSWER_TOO_LARGE);
  }
}

// {document, pairs: [[layer, target]...]} -> DxfDocument. Pairs keep every
// layer name its own entry; the page turns its mapping object into them.
Json mapDxfLayersEntry(const Json& args) {
  const auto pairs = args.find("pairs");
  if (pairs == args.end() || !pairs->is_array()) throw GeometryError(DXF_MAPPING_INVALID);
  DxfLayerMapping mapping;
  for (const Json& p : *pairs) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_string()) throw GeometryError(DXF_MAPPING_INVALID);
    // A target that is not text maps to nothing valid; the layer check names it.
    mapping.emplace_back(p[0].get<std::string>(), p[1].is_string() ? p[1].get<std::string>() : std::string());
  }
  return mapDxfLayers(args.value("document", Json::object()).get<DxfDocument>(), mapping);
}

// Benchmark aid: {text, reps} reads the text reps times inside the engine and
// answers only the counts, so the reader's own rate can be told apart from
// the cost of the JSON answer.
Json dxfReadRepeatEntry(const Json& args) {
  const std::string& text = textOf(args);
  const int reps = std::clamp(argCount(args, "reps", 1), 1, 100);
  DxfDocument doc;
  for (int i = 0; i < reps; ++i) doc = parseDxfR12(text);
  return Json{{"entities", doc.entities.size()},
              {"annotations", doc.annotations.size()},
              {"warnings", doc.warnings.size()}};
}

}  // namespace

void addDxfTextEntries(TextEntryTable& t) { t["sheet.parseDxfR12"] = parseDxfEntry; }

void addDxfEntries(EntryTable& t) {
  t["sheet.mapDxfLayers"] = mapDxfLayersEntry;
  t["sheet.dxfReadRepeat"] = dxfReadRepeatEntry;
}

}  // namespace sm::api
