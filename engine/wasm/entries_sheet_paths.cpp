// Sheet drawing, DXF/SVG writer and cutting-path entry points (see
// sheet-entries.md). Layouts arrive as plain data: the placed parts and,
// standing in for the page's part lookup, the stored parts' sources.
#include <cmath>

#include "component_request.hpp"
#include "entries.hpp"
#include "entries_drawing_json.hpp"
#include "json_args.hpp"
#include "sheetmetal/catalogue/catalogue.hpp"
#include "sheetmetal/component_drawing/drawing_adapter_json.hpp"
#include "sheetmetal/component_drawing/figure_bridge.hpp"
#include "sheetmetal/kernel/profile.hpp"
#include "sheetmetal/kernel/profile_json.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"
#include "sheetmetal/sheet/sheet_paths_json.hpp"

namespace sm::api {
namespace {

using namespace sm::sheet;

// Reads a segment from args[key]; a missing or non-object value gives a default PathSegment. Each
// point is rebuilt through point(), as checkedSegment in the sheet entries does, and the centre
// only when the segment has one.
PathSegment segmentArg(const Json& args, const char* key) {
  const auto it = args.find(key);
  PathSegment s = it != args.end() && it->is_object() ? it->get<PathSegment>() : PathSegment{};
  s.start = point(s.start.x, s.start.y);
  s.end = point(s.end.x, s.end.y);
  if (s.center) s.center = point(s.center->x, s.center->y);
  return s;
}

// A range travels as the two-element array [lo, hi].
Json rangeJson(const Range& r) { return Json::array({r.lo, r.hi}); }

// lineOverlap gives an optional range, so segments that do not overlap answer null rather than an
// array.
Json lineOverlapEntry(const Json& args) {
  const auto r = lineOverlap(segmentArg(args, "a"), segmentArg(args, "b"), toleranceArg(args, "tolerance"));
  return r ? rangeJson(*r) : Json();
}

// Each range overlappingRanges yields becomes [lo, hi]; when there are none the answer is an empty
// array, not null.
Json overlappingRangesEntry(const Json& args) {
  Json out = Json::array();
  for (const auto& r :
       overlappingRanges(segmentArg(args, "a"), segmentArg(args, "b"), toleranceArg(args, "tolerance")))
    out.push_back(rangeJson(r));
  return out;
}

// An absent config is passed on as an empty object. finiteAnswer refuses a result holding NaN or
// an infinity instead of letting it go out as null.
Json cuttingPathsEntry(const Json& args) {
  const Json config = args.value("config", Json::object());
  return finiteAnswer(
      cuttingPaths(layoutArg(args.value("layout", Json::object())), cuttingConfigArg(config)));
}

Json orderedPathsEntry(const Json& args) {
  const Json config = args.value("config", Json::object());
  return finiteAnswer(orderedPaths(layoutArg(args.value("layout", Json::object())), orderConfigArg(config)));
}

// Each path goes through the JSON conversion to CutPath, so a malformed one throws there. The list
// is then moved into orientPaths with the corner read from startCorner.
Json orientPathsEntry(const Json& args) {
  std::vector<CutPath> paths;
  for (const auto& p : args.value("paths", Json::array())) paths.push_back(p.get<CutPath>());
  return finiteAnswer(orientPaths(std::move(paths), cornerArg(args, "startCorner")));
}

// The profile name falls back to "auto" when no name is given.
Json dxfProfileEntry(const Json& args) { return profileArg(args, "name", "auto"); }

Json sheetGeometryEntry(const Json& args) { return finiteAnswer(sheetGeometryArg(args, true)); }

// The SVG profile falls back to "manual", and the stroke width to 0.2 when strokeWidth is absent.
Json svgEntry(const Json& args) {
  const SheetGeometry g = sheetGeometryArg(args, false);
  return sheetSvg(g, dxfProfile(profileNameArg(args, "profile", "manual")),
                  numberOr(args, "strokeWidth", 0.2));
}

Json layoutDxfEntry(const Json& args) {
  return layoutDxf(layoutArg(args.value("layout", Json::object())),
                   dxfConfigArg(args.value("config", Json::object())));
}

// ---- drawing adapter ----------------------------------------------------------------

// Any non-number is refused by the adapter's own scale check.
double scaleArg(const Json& args) { return numberOr(args, "scale", NAN); }

// Adapts the kernel's flat-geometry function to the Flatten callback. profileResult, fromOutput
// and componentGeometry all share it.
const Flatten FLATTEN = [](const sm::kernel::ProfileSpec& p) { return sm::kernel::profileFlatGeometry(p); };

// Takes no arguments and answers one array [key, layer, label] per row of the layer table.
Json layersEntry(const Json&) {
  Json out = Json::array();
  for (const auto& r : layerTable()) out.push_back({r.key, r.layer, r.label});
  return out;
}

Json cleanEntry(const Json& args) {
  return recordsJson(clean(recordsArg(args.value("records", Json::array()))));
}

Json toSheetEntry(const Json& args) {
  return finiteAnswer(toSheet(figureArg(args.value("figure", Json::object())), scaleArg(args)));
}

Json fromProfileFlatEntry(const Json& args) {
  return finiteAnswer(fromProfileFlat(flatArg(args.value("flat", Json::object())), scaleArg(args),
                                      args.value("includeBends", false)));
}

Json profileResultEntry(const Json& args) {
  const Json options = args.value("options", Json::object());
  const auto r = profileResult(options.value("prof", Json::object()).get<sm::kernel::ProfileSpec>(),
                               argMaybe(options, "seam"), FLATTEN);
  return finiteAnswer({{"profile", r.profile}, {"cutWidth", r.cutWidth}});
}

// A missing or non-object output answers null before any conversion. A null result from fromOutput
// also answers null. Both automatic and nestCutOnly default to false.
Json fromOutputEntry(const Json& args) {
  const auto it = args.find("output");
  if (it == args.end() || !it->is_object()) return nullptr;
  const auto output = outputArg(*it);
  const auto g = fromOutput(&output, scaleArg(args), FLATTEN,
                            {args.value("automatic", false), args.value("nestCutOnly", false)});
  return g ? finiteAnswer(*g) : Json();
}

SheetGeometry geometryOf(const Json& j) { return sheetGeometryArg(j, false); }

// Both geometries are read with the same reader, with its second argument false, and the merged
// result is checked for finite numbers.
Json mergeCutGeometryEntry(const Json& args) {
  return finiteAnswer(mergeCutGeometry(geometryOf(args.value("drawing", Json::object())),
                                       geometryOf(args.value("direct", Json::object()))));
}

// The pointer to direct is non-null only when args carries a direct object. The maxCoordinate
// limit defaults to 1e6.
Json composeFigureEntry(const Json& args) {
  std::optional<SheetGeometry> direct;
  if (const auto d = args.find("direct"); d != args.end() && d->is_object()) direct = geometryOf(*d);
  const auto g = composeFigure(figureArg(args.value("figure", Json::object())), scaleArg(args),
                               direct ? &*direct : nullptr, numberOr(args, "maxCoordinate", 1e6));
  return g ? finiteAnswer(*g) : Json();
}

// The automatic-mode machine outline of a component at the given texts: the
// single-component export's source.
SheetGeometry componentGeometry(const Json& args) {
  // Both an absent k and a non-string k fail here; a string naming no page fails on the next
  // check.
  if (!args.contains("k") || !args["k"].is_string()) throw RequestError("缺少构件编号 k");
  const std::string k = args["k"].get<std::string>();
  const auto* page = sm::catalogue::findPage(k);
  if (!page) throw RequestError(unknownComponent(k));
  sm::catalogue::Request rq;
  // Machining is always AUTO. Only the unit and the string values below come from the arguments.
  rq.machining = "AUTO";
  const Json unit = args.value("unit", Json("cm"));
  // Unit defaults to "cm", which leaves the request's own unit. "mm" switches to UNIT_MM, and any
  // other value, including a number, is refused.
  if (unit == "mm")
    rq.unit = sm::catalogue::UNIT_MM;
  else if (unit != "cm")
    throw RequestError("单位只能是 cm 或 mm：unit");
  // Held by name: items() only views the object it was called on.
  const Json vals = args.value("vals", Json::object());
  // Only string values are copied into rq.vals, so {"a": "5", "b": 5} keeps a and silently drops
  // b.
  for (const auto& [id, v] : vals.items())
    if (v.is_string()) rq.vals[id] = v.get<std::string>();
  const auto output = sm::catalogue::runPage(*page, rq);
  // A page error's message is the second member of the error pair.
  if (output.err) throw RequestError(output.err->second);
  // Automatic is fixed true here, and nestCutOnly comes from the page. The scale follows the
  // chosen unit through rq.mmScale().
  const auto g = fromOutput(&output, rq.mmScale(), FLATTEN, {true, page->nestCutOnly});
  if (!g) throw RequestError("这张图导不出，先按提示改好参数");
  return *g;
}

// The single component's geometry is wrapped as a one-sheet layout with the "auto" profile before
// it is written as DXF.
Json componentDxfEntry(const Json& args) {
  return layoutDxf(sheetLayout(componentGeometry(args), dxfProfile("auto")));
}

Json componentSvgEntry(const Json& args) { return sheetSvg(componentGeometry(args), dxfProfile("auto")); }

// ---- figure bridge -------------------------------------------------------------------

namespace dr = sm::drawing;

// Returns a reference into args, so it is valid only while args lives.
const Json& requestOf(const Json& args) {
  if (!args.contains("request") || !args["request"].is_object()) throw RequestError("缺少构件请求 request");
  return args["request"];
}

// As the figure entry, with the manufacturing CUT outline over a flat figure.
Json renderFigureEntry(const Json& args) {
  // Capture is switched off whatever the request asked.
  dr::FigureRequest req = figureRequestArg(args);
  req.capture = false;
  const dr::FigureAnswer a = dr::renderFigure(req);
  return {
      {"kind", a.kind}, {"name", a.name}, {"svg", a.svg}, {"zones", zonesJson(a.zones)}, {"gid", a.nextGid}};
}

// A missing k, a non-string k or an unknown page answers null rather than an error. So does a page
// that yields no geometry.
Json figGeoEntry(const Json& args) {
  const Json& r = requestOf(args);
  const auto* page =
      r.contains("k") && r["k"].is_string() ? sm::catalogue::findPage(r["k"].get<std::string>()) : nullptr;
  if (!page) return nullptr;
  const auto g = dr::figGeo(page, requestArg(r), gidArg(args));
  if (!g) return nullptr;
  Json capture = captureJson(g->capture);
  // Only the geometry part is checked for finite numbers; it is attached to the capture JSON under
  // "geometry".
  capture["geometry"] = finiteAnswer(g->geometry);
  return capture;
}

// Both branches run the page once through memoRun and scale by rq.mmScale(). The automatic branch
// also needs the page itself; no geometry answers null.
Json selectedGeometryEntry(const Json& args, bool automatic) {
  const Json& r = requestOf(args);
  const auto& page = pageArg(r);
  const auto rq = requestArg(r);
  const auto out = dr::memoRun(page, rq);
  const auto g = automatic ? dr::autoSourceGeometry(page, *out, rq.mmScale())
                           : dr::directFigureGeometry(*out, rq.mmScale());
  return g ? finiteAnswer(*g) : Json();
}

}  // namespace

void addSheetPathEntries(EntryTable& t) {
  t["sheet.lineOverlap"] = lineOverlapEntry;
  t["sheet.overlappingRanges"] = overlappingRangesEntry;
  t["sheet.cuttingPaths"] = cuttingPathsEntry;
  t["sheet.orderedPaths"] = orderedPathsEntry;
  t["sheet.orientPaths"] = orientPathsEntry;
  t["sheet.dxfProfile"] = dxfProfileEntry;
  t["sheet.geometry"] = sheetGeometryEntry;
  t["sheet.svg"] = svgEntry;
  t["sheet.layoutDxf"] = layoutDxfEntry;
  t["sheet.layers"] = layersEntry;
  t["sheet.clean"] = cleanEntry;
  t["sheet.toSheet"] = toSheetEntry;
  t["sheet.fromProfileFlat"] = fromProfileFlatEntry;
  t["sheet.profileResult"] = profileResultEntry;
  t["sheet.fromOutput"] = fromOutputEntry;
  t["sheet.mergeCutGeometry"] = mergeCutGeometryEntry;
  t["sheet.composeFigure"] = composeFigureEntry;
  t["sheet.componentDxf"] = componentDxfEntry;
  t["sheet.componentSvg"] = componentSvgEntry;
  t["figure.render"] = renderFigureEntry;
  t["figGeo"] = figGeoEntry;
  // The two names share one function and differ only in the automatic flag.
  t["directFigureGeometry"] = [](const Json& a) { return selectedGeometryEntry(a, false); };
  t["autoSourceGeometry"] = [](const Json& a) { return selectedGeometryEntry(a, true); };
}

}  // namespace sm::api
