// Millimetre geometry entry points: the page's facade and the tests call the
// same functions the path, DXF and nesting code use.
#include "entries.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::api {
namespace {

using namespace sm::sheet;

// Checked on the way in, so that no NaN from an absent field comes back as null.
Point checkedPoint(const Json& j) {
  const Point p = j.get<Point>();
  return point(p.x, p.y);
}

PathSegment checkedSegment(const Json& j) {
  PathSegment s = j.get<PathSegment>();
  s.start = point(s.start.x, s.start.y);
  s.end = point(s.end.x, s.end.y);
  if (s.center) s.center = point(s.center->x, s.center->y);
  return s;
}

SheetEntity entityArg(const Json& args) { return args.value("entity", Json::object()).get<SheetEntity>(); }

Json pointEntry(const Json& args) { return checkedPoint(args); }

Json txEntry(const Json& args) {
  return tx(checkedPoint(args.value("point", Json::object())),
            args.value("transform", Json::object()).get<PartTransform>());
}

Json boundsEntry(const Json& args) {
  const auto it = args.find("entities");
  return bounds(it != args.end() && it->is_array() ? it->get<std::vector<SheetEntity>>()
                                                   : std::vector<SheetEntity>{});
}

Json segmentsEntry(const Json& args) { return segments(entityArg(args)); }

Json svgPathDataEntry(const Json& args) { return svgPathData(entityArg(args)); }

// {entities} -> each entity's path data, in one call for a whole part.
Json svgPathDataListEntry(const Json& args) {
  Json out = Json::array();
  for (const auto& e : args.value("entities", Json::array()))
    out.push_back(svgPathData(e.get<SheetEntity>()));
  return out;
}

Json transformEntityEntry(const Json& args) {
  return transformEntity(entityArg(args), args.value("transform", Json::object()).get<PartTransform>());
}

// Contours come as segment lists or as anything carrying `segments`.
Json insideContoursEntry(const Json& args) {
  std::vector<std::vector<PathSegment>> contours;
  for (const auto& c : args.value("contours", Json::array())) {
    const Json& segs = c.is_array() ? c : c.value("segments", Json::array());
    std::vector<PathSegment> contour;
    for (const auto& s : segs) contour.push_back(checkedSegment(s));
    contours.push_back(std::move(contour));
  }
  return insideContours(checkedPoint(args.value("point", Json::object())), contours);
}

// {segment, ts, layer} -> the segment's length, points along it, its entity
// and, for an arc, its arc parameters.
Json segmentMeasuresEntry(const Json& args) {
  const PathSegment s = checkedSegment(args.value("segment", Json::object()));
  Json along_ = Json::array();
  for (const auto& t : args.value("ts", Json::array())) along_.push_back(along(s, t.get<double>()));
  Json out{
      {"length", segmentLength(s)}, {"along", along_}, {"entity", segmentEntity(s, args.value("layer", ""))}};
  if (s.isArc()) out["arcInfo"] = arcInfo(s);
  return out;
}

// {paths: [{segments}]} -> each path's length, its segments summed in order.
Json pathLengthsEntry(const Json& args) {
  Json out = Json::array();
  for (const auto& p : args.value("paths", Json::array())) {
    double length = 0;
    for (const auto& s : p.value("segments", Json::array())) length += segmentLength(checkedSegment(s));
    out.push_back(length);
  }
  return out;
}

// {n}: the 8-decimal SVG number text; anything not a finite number is refused.
Json svgCoordEntry(const Json& args) {
  const auto it = args.find("n");
  return svgCoord(it != args.end() && it->is_number() ? it->get<double>() : NAN);
}

}  // namespace

void addSheetEntries(EntryTable& t) {
  t["sheet.point"] = pointEntry;
  t["sheet.tx"] = txEntry;
  t["sheet.bounds"] = boundsEntry;
  t["sheet.segments"] = segmentsEntry;
  t["sheet.svgPathData"] = svgPathDataEntry;
  t["sheet.svgPathDataList"] = svgPathDataListEntry;
  t["sheet.pathLengths"] = pathLengthsEntry;
  t["sheet.transformEntity"] = transformEntityEntry;
  t["sheet.insideContours"] = insideContoursEntry;
  t["sheet.segmentMeasures"] = segmentMeasuresEntry;
  t["sheet.svgCoord"] = svgCoordEntry;
}

}  // namespace sm::api
