/*
 * Builds a millimetre SheetGeometry from raw entities and annotations, and applies named export
 * profiles that choose which layers a drawing keeps. makeSheetGeometry rejects any unit other than
 * "mm", then classifyContours sorts the closed CUT paths into outer contours and holes, and BEND
 * and mark-layer entities are collected. filter and sheetLayout apply a profile: "auto" keeps only
 * CUT and BEND and drops text, while "manual" keeps every layer and includes text.
 */
#include "sheetmetal/sheet/sheet_geometry.hpp"

#include <algorithm>

namespace sm::sheet {
namespace {

constexpr const char* PROFILE_ERROR = "未知制造导出模式";
constexpr const char* UNIT_ERROR = "SheetGeometry 只接受毫米单位，请先换算为 mm";

bool isMark(const std::string& layer) { return layer == "MARK" || layer == "CENTER" || layer == "ROLL"; }

// Odd depth among the larger closed paths that contain its first point: a hole.
void classifyContours(SheetGeometry& g) {
  std::vector<SheetEntity> cut;
  for (const auto& e : g.entities)
    if (e.layer == "CUT") cut.push_back(e);
  PartLayout one;
  // The CUT entities are wrapped as one placed part so that orderedPaths can turn them into paths.
  // The lambda captures cut by reference, so this layout is valid only inside this function.
  one.placed = [&cut] { return std::vector<PlacedPart>{PlacedPart{"sheet", cut, std::nullopt, nullptr}}; };
  std::vector<CutPath> closed;
  for (auto& p : orderedPaths(one))
    if (p.closed.value_or(false)) closed.push_back(std::move(p));
  for (const auto& p : closed) {
    const Point first = p.segments.front().start;
    // Depth counts only closed paths with a strictly larger area that contain this path's first
    // point, so paths of equal area never count each other. For example, a frame is depth 0
    // (outer), a hole inside it is depth 1, and an island inside that hole is depth 2 (outer
    // again).
    int depth = 0;
    for (const auto& other : closed)
      if (*other.area > *p.area &&
          insideContours(first, std::vector<std::vector<PathSegment>>{other.segments}))
        ++depth;
    (depth % 2 ? g.holes : g.outerContour).push_back(p);
  }
}

}  // namespace

DXFProfile dxfProfile(const std::string& name) {
  if (name == "auto") return {"auto", std::vector<std::string>{"CUT", "BEND"}, false};
  if (name == "manual") return {"manual", std::nullopt, true};
  throw GeometryError(PROFILE_ERROR);
}

std::vector<SheetEntity> filter(const DXFProfile& profile, const std::vector<SheetEntity>& entities) {
  // A profile with no layer list, such as "manual", returns every entity unchanged.
  if (!profile.onlyLayers) return entities;
  std::vector<SheetEntity> out;
  for (const auto& e : entities)
    if (std::find(profile.onlyLayers->begin(), profile.onlyLayers->end(), e.layer) !=
        profile.onlyLayers->end())
      out.push_back(e);
  return out;
}

SheetGeometry makeSheetGeometry(std::vector<SheetEntity> entities, std::vector<SheetAnnotation> annotations,
                                const std::optional<std::string>& unit) {
  // A missing unit is taken as millimetres. Any other string throws before any geometry is built.
  if (unit && *unit != "mm") throw GeometryError(UNIT_ERROR);
  SheetGeometry g;
  g.entities = std::move(entities);
  g.annotations = std::move(annotations);
  // This must run after the entities are moved into g, because classifyContours reads g.entities.
  classifyContours(g);
  for (const auto& e : g.entities) {
    if (e.layer == "BEND") g.bendLines.push_back(e);
    if (isMark(e.layer)) g.marks.push_back(e);
  }
  return g;
}

PartLayout sheetLayout(const SheetGeometry& g, const DXFProfile& profile) {
  PartLayout layout;
  std::vector<PlacedPart> parts{PlacedPart{"sheet", filter(profile, g.entities), std::nullopt, nullptr}};
  // The lambda holds its own copy of parts and returns a fresh copy on each call, so the layout
  // does not depend on g staying alive.
  layout.placed = [parts] { return parts; };
  return layout;
}

}  // namespace sm::sheet
