/*
 * Reads JSON request arguments into the sheet engine's layout, configuration, profile and geometry
 * types, and writes SheetGeometry and DXFProfile back out as JSON. The small readers are lenient:
 * a missing or non-boolean flag reads as false, and a missing or null number reads as none. A
 * non-number becomes NaN, so a later range check refuses it. Ids become strings, and any
 * non-string id is replaced by its JSON text. layoutArg parses its lists once and returns
 * callbacks that hand out copies of them.
 */
#include "sheetmetal/sheet/sheet_paths_json.hpp"

#include <cmath>
#include <memory>

#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::sheet {
namespace {

bool flag(const Json& j, const char* key) {
  const auto it = j.find(key);
  // Only a real JSON true counts, so the string "true" or the number 1 both read as false.
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// Absent or null is none; a non-number becomes NaN so the check refuses it.
std::optional<double> maybeNumber(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::nullopt;
  return it->is_number() ? it->get<double>() : NAN;
}

// Strings are unwrapped because dumping them would add quotes. So id "a" gives a, and id 7 gives
// "7".
std::string idText(const Json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); }

std::vector<std::string> idList(const Json& j, const char* key) {
  std::vector<std::string> out;
  const auto it = j.find(key);
  // A missing key, or a value that is not an array, gives an empty list rather than an error.
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& id : *it) out.push_back(idText(id));
  return out;
}

template <class T>
std::vector<T> listOf(const Json& j, const char* key) {
  std::vector<T> out;
  const auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return out;
  for (const auto& item : *it) out.push_back(item.get<T>());
  return out;
}

}  // namespace

PartLayout layoutArg(const Json& j) {
  // The list is shared so that copies of the layout and its lambda all point at one parsed list.
  // Each call to placed returns a copy.
  auto placed = std::make_shared<std::vector<PlacedPart>>();
  for (const auto& p : j.value("placed", Json::array())) {
    PlacedPart part = p.get<PlacedPart>();
    // An explicit non-null id replaces whatever the PlacedPart conversion produced, after
    // normalising it through idText.
    if (const auto id = p.find("id"); id != p.end() && !id->is_null()) part.id = idText(*id);
    placed->push_back(std::move(part));
  }
  PartLayout layout;
  layout.placed = [placed] { return *placed; };
  const auto parts = j.find("parts");
  if (parts != j.end() && parts->is_array()) {
    auto stored = std::make_shared<std::vector<PlacedPart>>();
    // Non-object entries are skipped. An entry without an id gets the dump of JSON null as its id,
    // so {"source":...} is stored under "null".
    for (const auto& p : *parts)
      if (p.is_object())
        stored->push_back({idText(p.value("id", Json())), {}, std::nullopt, p.value("source", Json())});
    // The lookup is linear, so the first stored part with a matching id wins, and an unknown id
    // gives none. The part callback is left unset when "parts" is missing or is not an array.
    layout.part = [stored](const std::string& id) -> std::optional<PlacedPart> {
      for (const auto& p : *stored)
        if (p.id == id) return p;
      return std::nullopt;
    };
  }
  return layout;
}

CuttingConfig cuttingConfigArg(const Json& config) {
  return {flag(config, "commonEdge"), maybeNumber(config, "commonEdgeTolerance"),
          idList(config, "partOrder")};
}

OrderConfig orderConfigArg(const Json& config) {
  return {cornerArg(config, "startCorner"), idList(config, "cutOrder"), flag(config, "commonEdge"),
          maybeNumber(config, "commonEdgeTolerance")};
}

DxfConfig dxfConfigArg(const Json& config) {
  return {flag(config, "preserveSourceCircles"), flag(config, "fullPrecision"), cuttingConfigArg(config)};
}

double numberOr(const Json& args, const char* key, double absent) {
  return maybeNumber(args, key).value_or(absent);
}

double toleranceArg(const Json& args, const char* key) {
  // A missing or null tolerance falls back to COINCIDENT_MM. A non-number does not fall back; it
  // reads as NaN instead.
  return maybeNumber(args, key).value_or(COINCIDENT_MM);
}

std::optional<Corner> cornerArg(const Json& args, const char* key) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::nullopt;
  // A missing or null corner means none. Any present value that is not a string throws.
  if (!it->is_string()) throw GeometryError(CORNER_ERROR);
  return parseCorner(it->get<std::string>());
}

std::string profileNameArg(const Json& args, const char* key, const std::string& absent) {
  const auto it = args.find(key);
  if (it == args.end() || it->is_null()) return absent;
  // A non-string name becomes "?", which dxfProfile then rejects as an unknown profile.
  return it->is_string() ? it->get<std::string>() : std::string("?");
}

Json profileArg(const Json& args, const char* key, const std::string& absent) {
  return dxfProfile(profileNameArg(args, key, absent));
}

SheetGeometry sheetGeometryArg(const Json& args, bool classify) {
  std::optional<std::string> unit;
  if (const auto it = args.find("unit"); it != args.end() && !it->is_null())
    unit = it->is_string() ? it->get<std::string>() : it->dump();
  auto entities = listOf<SheetEntity>(args, "entities");
  auto notes = listOf<SheetAnnotation>(args, "annotations");
  if (classify) return makeSheetGeometry(std::move(entities), std::move(notes), unit);
  // Without classification, the geometry is built from empty lists so the unit is still checked.
  // The raw entities are then put in, with no contours, bend lines or marks derived from them.
  SheetGeometry g = makeSheetGeometry({}, {}, unit);
  g.entities = std::move(entities);
  g.annotations = std::move(notes);
  return g;
}

void to_json(Json& j, const SheetGeometry& g) {
  j = Json{{"unit", g.unit},
           {"entities", g.entities},
           {"annotations", g.annotations},
           {"outerContour", g.outerContour},
           {"holes", g.holes},
           {"bendLines", g.bendLines},
           {"marks", g.marks}};
}

void to_json(Json& j, const DXFProfile& p) {
  j = Json{{"name", p.name},
           {"onlyLayers", p.onlyLayers ? Json(*p.onlyLayers) : Json()},
           {"includeText", p.includeText}};
}

}  // namespace sm::sheet
