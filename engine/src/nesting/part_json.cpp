/*
 * Converts a nesting part to and from JSON. partJson always writes id, unit, entities and
 * transform, and writes the optional fields only when they are set. partWithoutEntities reuses
 * partJson and then erases the entities. partFromJson reads a part back, with unit defaulting to
 * mm.
 */
#include "sheetmetal/nesting/part_json.hpp"

#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::nesting {

Json partJson(const NestingPart& p) {
  Json j{{"id", p.id}, {"unit", p.unit}, {"entities", *p.entities}, {"transform", p.transform}};
  if (p.label) j["label"] = *p.label;
  if (p.material) j["material"] = *p.material;
  if (p.thickness) j["thickness"] = *p.thickness;
  if (!p.source.is_null()) j["source"] = p.source;
  return j;
}

Json partWithoutEntities(const NestingPart& p) {
  // One empty list shared across calls, so that partJson's dereference of entities reads something
  // before the key is erased.
  static const EntityList none = std::make_shared<const std::vector<sheet::SheetEntity>>();
  NestingPart without = p;
  without.entities = none;
  Json j = partJson(without);
  j.erase("entities");
  return j;
}

NestingPart partFromJson(const Json& j) {
  NestingPart p;
  // The at() reads throw when id, entities or transform is missing.
  p.id = j.at("id").get<std::string>();
  p.unit = j.value("unit", std::string("mm"));
  p.entities = std::make_shared<const std::vector<sheet::SheetEntity>>(
      j.at("entities").get<std::vector<sheet::SheetEntity>>());
  p.transform = j.at("transform").get<sheet::PartTransform>();
  if (j.contains("label")) p.label = j["label"].get<std::string>();
  if (j.contains("material")) p.material = j["material"].get<std::string>();
  if (j.contains("thickness")) p.thickness = j["thickness"].get<double>();
  if (j.contains("source")) p.source = j["source"];
  return p;
}

}  // namespace sm::nesting
