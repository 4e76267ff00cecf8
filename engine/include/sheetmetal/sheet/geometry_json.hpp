// JSON form of the millimetre vocabulary, with the field names the page,
// the project file and the path code exchange. Absent numbers read as NaN
// (so the range check refuses them) and are left out again when written.
#pragma once

#include <nlohmann/json.hpp>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::sheet {

using Json = nlohmann::json;

void to_json(Json& j, const Point& p);
void from_json(const Json& j, Point& p);
void to_json(Json& j, const SheetEntity& e);
void from_json(const Json& j, SheetEntity& e);
void to_json(Json& j, const PathSegment& s);
void from_json(const Json& j, PathSegment& s);
void to_json(Json& j, const CutPath& c);
void from_json(const Json& j, CutPath& c);
void to_json(Json& j, const PartTransform& t);
void from_json(const Json& j, PartTransform& t);  // absent fields read as 0 / false
void to_json(Json& j, const SheetAnnotation& a);
void from_json(const Json& j, SheetAnnotation& a);
void to_json(Json& j, const Bounds& b);
void from_json(const Json& j, Bounds& b);
void to_json(Json& j, const PlacedPart& p);
void from_json(const Json& j, PlacedPart& p);
void to_json(Json& j, const ArcInfo& a);

}  // namespace sm::sheet
