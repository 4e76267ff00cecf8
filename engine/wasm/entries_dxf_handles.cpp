// Outside DXF drawings kept in the engine behind handles: the page hands
// over the file's bytes once and then asks only for what it shows (counts,
// bounds, a run of entities, the drawing added to a layout). The page frees
// each handle it opens.
#include <algorithm>
#include <map>
#include <new>

#include "dxf_handles.hpp"
#include "entries.hpp"
#include "json_args.hpp"
#include "layout_handles.hpp"
#include "sheetmetal/nesting/nesting_session.hpp"
#include "sheetmetal/nesting/part_json.hpp"
#include "sheetmetal/sheet/dxf_reader_json.hpp"

namespace sm::api {
namespace {

using namespace sm::sheet;

using nesting::UNKNOWN_DRAWING;
constexpr const char* TOO_LARGE = "DXF 文件过大，内存不足以读取；请拆分图纸后再导入";

struct DrawingTable {
  std::map<int, DxfDocument> documents;
  int next = 1;
};

DrawingTable& drawings() {
  static DrawingTable table;
  return table;
}

const DxfDocument& drawingArg(const Json& args, const char* key = "handle") {
  const auto it = args.find(key);
  const DxfDocument* found = it == args.end() ? nullptr : drawingByHandle(*it);
  if (!found) throw GeometryError(UNKNOWN_DRAWING);
  return *found;
}

// [[layer, target]...] as the page's mapping gives it; absent is no mapping.
std::optional<DxfLayerMapping> pairsArg(const Json& args) {
  const auto it = args.find("pairs");
  if (it == args.end() || it->is_null()) return std::nullopt;
  if (!it->is_array()) throw GeometryError(DXF_MAPPING_INVALID);
  DxfLayerMapping mapping;
  for (const Json& p : *it) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_string()) throw GeometryError(DXF_MAPPING_INVALID);
    // A target that is not text maps to nothing valid; the layer check names it.
    mapping.emplace_back(p[0].get<std::string>(), p[1].is_string() ? p[1].get<std::string>() : std::string());
  }
  return mapping;
}

// The drawing as asked: mapped when the request carries pairs.
DxfDocument viewOf(const Json& args) {
  const DxfDocument& doc = drawingArg(args);
  const std::optional<DxfLayerMapping> mapping = pairsArg(args);
  return mapping ? mapDxfLayers(doc, *mapping) : doc;
}

// Layers in the order first met, each with its entity count.
Json layerCounts(const DxfDocument& doc) {
  std::vector<std::pair<std::string, size_t>> layers;
  std::map<std::string, size_t> at;
  for (const auto& e : doc.entities) {
    const auto [it, fresh] = at.emplace(e.layer, layers.size());
    if (fresh) layers.emplace_back(e.layer, 0);
    ++layers[it->second].second;
  }
  Json out = Json::array();
  for (const auto& [name, count] : layers) out.push_back(Json::array({name, count}));
  return out;
}

Json summary(int handle, const DxfDocument& doc) {
  return Json{{"handle", handle},
              {"unit", doc.unit},
              {"scale", doc.scale},
              {"unitsDeclared", doc.unitsDeclared},
              {"entities", doc.entities.size()},
              {"annotations", doc.annotations.size()},
              {"warnings", doc.warnings},
              {"layers", layerCounts(doc)}};
}

// {decoded?} + the file's bytes -> the summary with a handle. A file in a
// code page the engine cannot decode is answered {decode, codePage}: the page
// decodes it with the browser's decoder and opens the text's UTF-8 bytes
// with decoded: true.
Json openEntry(const Json& args, std::string bytes) {
  try {
    if (args.value("decoded", false) != true) {
      const DxfTextEncoding enc = dxfTextEncoding(bytes);
      if (!enc.encoding.empty() && enc.encoding != "utf-8")
        return Json{{"decode", enc.encoding}, {"codePage", enc.codePage}};
      if (enc.encoding == "utf-8") requireDxfUtf8(bytes, enc.codePage);
    } else {
      requireDxfUtf8(bytes);
    }
    DxfDocument doc = parseDxfR12(bytes);
    bytes.clear();
    bytes.shrink_to_fit();
    DrawingTable& t = drawings();
    const int handle = t.next++;
    const Json answer = summary(handle, doc);
    t.documents.emplace(handle, std::move(doc));
    return answer;
  } catch (const std::bad_alloc&) {
    throw GeometryError(TOO_LARGE);
  }
}

// {handle, pairs?} -> the whole DxfDocument, as sheet.parseDxfR12 answers it.
void documentEntry(const Json& args, std::string& answer) {
  const auto write = [&](std::string_view piece) { answer += piece; };
  if (args.contains("pairs") && !args["pairs"].is_null()) return writeDxfDocumentJson(viewOf(args), write);
  writeDxfDocumentJson(drawingArg(args), write);
}

// {handle, pairs?, layers?, from?, count?} -> {total, entities}: a run of
// the (mapped) entities, only those on the named layers when given.
Json entitiesEntry(const Json& args) {
  const DxfDocument doc = viewOf(args);
  const auto layers = args.find("layers");
  const bool filtered = layers != args.end() && layers->is_array();
  std::vector<const SheetEntity*> chosen;
  for (const auto& e : doc.entities)
    if (!filtered || std::find(layers->begin(), layers->end(), Json(e.layer)) != layers->end())
      chosen.push_back(&e);
  const size_t from = std::min<size_t>(std::max(argCount(args, "from", 0), 0), chosen.size());
  const size_t count = std::min<size_t>(std::max(argCount(args, "count", 1000000), 0), chosen.size() - from);
  Json list = Json::array();
  for (size_t i = from; i < from + count; ++i) list.push_back(*chosen[i]);
  return finiteAnswer(Json{{"total", chosen.size()}, {"entities", std::move(list)}});
}

// {handle, pairs?, layers?} -> the bounds of the (mapped) entities on the
// named layers (all when none are named), or null when there are none.
Json boundsEntry(const Json& args) {
  const DxfDocument doc = viewOf(args);
  const auto layers = args.find("layers");
  std::vector<SheetEntity> chosen;
  for (const auto& e : doc.entities)
    if (layers == args.end() || !layers->is_array() ||
        std::find(layers->begin(), layers->end(), Json(e.layer)) != layers->end())
      chosen.push_back(e);
  return chosen.empty() ? Json() : finiteAnswer(Json(bounds(chosen)));
}

// {layout, handle, pairs?, id?} -> the part the drawing became on the layout.
Json addToLayoutEntry(const Json& args) {
  nesting::NestingLayout& layout = layoutByHandle(args.value("layout", Json()));
  std::optional<std::string> id;
  if (args.contains("id") && !args["id"].is_null())
    id = args["id"].is_string() ? args["id"].get<std::string>() : "";
  if (id && (id->find_first_not_of(" \t\r\n") == std::string::npos || layout.part(*id)))
    throw RequestError(nesting::PART_ID_TAKEN);
  return nesting::partJson(layout.addEntities(viewOf(args).entities, id));
}

Json freeEntry(const Json& args) {
  drawingArg(args);
  drawings().documents.erase(args["handle"].get<int>());
  return true;
}

// How many drawings are open: the page's tests check nothing is left behind.
Json openCountEntry(const Json&) { return drawings().documents.size(); }

}  // namespace

const DxfDocument* drawingByHandle(const Json& handle) {
  if (!handle.is_number_integer()) return nullptr;
  const auto found = drawings().documents.find(handle.get<int>());
  return found == drawings().documents.end() ? nullptr : &found->second;
}

void addDxfBytesEntries(BytesEntryTable& t) { t["sheet.dxfOpen"] = openEntry; }

void addDxfHandleTextEntries(TextEntryTable& t) { t["sheet.dxfDocument"] = documentEntry; }

void addDxfHandleEntries(EntryTable& t) {
  t["sheet.dxfEntities"] = entitiesEntry;
  t["sheet.dxfBounds"] = boundsEntry;
  t["sheet.dxfFree"] = freeEntry;
  t["sheet.dxfOpenCount"] = openCountEntry;
  t["nesting.addDxfDrawing"] = addToLayoutEntry;
}

}  // namespace sm::api
