/*
 * Checks a nested layout's cut paths before cutting: sheet size, overlaps within parts and between
 * them, and paths running past the sheet. The validateCutLayout overloads chain together. The
 * first checks the sheet and orders the paths with the check's config, and within-part checks then
 * run before between-part checks. The between-part stage ends with the sheet-bounds check. One
 * ContourPolygons, sized to the paths, is passed through every stage, and each failure throws
 * NestingError.
 */
#include <cmath>
#include <map>

#include "sheetmetal/nesting/cut_check_order.hpp"
#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/part_paths.hpp"
#include "sheetmetal/number_text.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::nesting {
namespace {

// A cut path may run past a sheet edge by up to this much before it is refused.
constexpr double SHEET_PATH_SLACK = 0.001;  // mm

std::string pointKey(const sheet::Point& p) {
  // Coordinates are rounded to millionths, so ends that differ only below that share a key; for
  // example, 1.0000004 and 1.0 both give 1000000.
  return std::to_string(static_cast<long long>(jsRound(p.x * 1e6))) + "," +
         std::to_string(static_cast<long long>(jsRound(p.y * 1e6)));
}

// LINE-only drawings of several pieces that did not stitch cannot share edges safely.
void refuseUnstitchedLinePieces(const NestingLayout& layout, const std::vector<sheet::CutPath>& paths) {
  for (const auto& part : layout.placed()) {
    std::vector<const sheet::SheetEntity*> cut;
    for (const auto& e : part.entities)
      if (e.layer == "CUT") cut.push_back(&e);
    // Only parts whose CUT layer has three or more entities, all of them LINE, are checked.
    if (cut.size() < 3 || std::any_of(cut.begin(), cut.end(), [](auto* e) { return e->type != "LINE"; }))
      continue;
    bool allClosed = true;
    for (const auto& p : paths)
      if (p.partId == part.id && p.layer == "CUT" && !p.closed.value_or(false)) allClosed = false;
    // If every CUT path of the part came out closed, the lines stitched and there is nothing to
    // refuse.
    if (allClosed) continue;
    std::map<std::string, int> ends;
    for (const auto* e : cut) {
      ++ends[pointKey(e->points[0])];
      ++ends[pointKey(e->points[1])];
    }
    for (const auto& [key, count] : ends)
      if (count > 2) throw NestingError(LINE_PIECES_OPEN);
  }
}

std::string entryList(const std::vector<OverlapEntry>& entries) {
  std::string out;
  // Pairs are joined with the ideographic comma to match the Chinese messages.
  for (const auto& e : entries) out += (out.empty() ? "" : "、") + e.partA + " / " + e.partB;
  return out;
}

}  // namespace

std::vector<sheet::CutPath> layoutCutPaths(const NestingLayout& layout) {
  return sheet::orderedPaths(layout.partLayout());
}

namespace {

sheet::OrderConfig orderConfigOf(const CutLayoutConfig& config, bool commonEdge) {
  sheet::OrderConfig order;
  const Json& raw = config.raw;
  if (raw.is_object() && raw.contains("startCorner") && raw["startCorner"].is_string()) {
    const std::string name = raw["startCorner"].get<std::string>();
    order.startCorner = sheet::parseCorner(name);
    // An empty name leaves no start corner, but a non-empty name that parseCorner does not
    // recognise is an error.
    if (!name.empty() && !order.startCorner) throw NestingError(sheet::CORNER_ERROR);
  }
  if (raw.is_object() && raw.contains("cutOrder") && raw["cutOrder"].is_array())
    for (const auto& id : raw["cutOrder"])
      if (id.is_string()) order.cutOrder.push_back(id.get<std::string>());
  if (raw.is_object() && raw.contains("commonEdgeTolerance") && raw["commonEdgeTolerance"].is_number())
    order.commonEdgeTolerance = raw["commonEdgeTolerance"].get<double>();
  // The check order passes false here; only the sheet-bounds check rebuilds the paths with common
  // edges on.
  order.commonEdge = commonEdge;
  return order;
}

}  // namespace

sheet::OrderConfig cutCheckOrder(const CutLayoutConfig& config) { return orderConfigOf(config, false); }

void checkCutSheet(const sheet::Stock& s) {
  const bool finite = std::isfinite(s.width) && std::isfinite(s.height) && s.width >= 0 && s.height >= 0;
  // The width and height must both be zero (no sheet) or both be positive; a 0 × 500 sheet, for
  // example, is invalid.
  const bool both = (s.width == 0 && s.height == 0) || (s.width > 0 && s.height > 0);
  if (!finite || !both) throw NestingError(SHEET_INVALID);
}

void validateCutLayout(const NestingLayout& layout, const CutLayoutConfig& config) {
  checkCutSheet(layout.stock);
  validateCutLayout(layout, config, sheet::orderedPaths(layout.partLayout(), cutCheckOrder(config)));
}

void validateCutLayout(const NestingLayout& layout, const CutLayoutConfig& config,
                       const std::vector<sheet::CutPath>& paths) {
  ContourPolygons contours(paths.size());
  validateCutLayout(layout, config, paths, contours);
}

void validateCutLayout(const NestingLayout& layout, const CutLayoutConfig& config,
                       const std::vector<sheet::CutPath>& paths, ContourPolygons& contours) {
  validateCutLayoutWithinParts(layout, config, paths, contours);
  validateCutLayoutBetweenParts(layout, config, paths, contours);
}

namespace {

void refuseOverlaps(const std::vector<OverlapEntry>& found) {
  if (found.empty()) return;
  const bool open = std::any_of(found.begin(), found.end(), [](const OverlapEntry& e) { return e.open; });
  throw NestingError((open ? OPEN_CUT_CROSSES : PARTS_OVERLAP) + entryList(found));
}

}  // namespace

void validateCutLayoutWithinParts(const NestingLayout& layout, const CutLayoutConfig& config,
                                  const std::vector<sheet::CutPath>& paths, ContourPolygons& contours) {
  // The line-stitching check matters only when parts may share edges.
  if (config.commonEdge) refuseUnstitchedLinePieces(layout, paths);
  std::vector<OverlapEntry> found = overlapWithinParts(paths, config.commonEdge, contours);
  if (found.empty()) return;
  // Once a within-part overlap is found, the between-part overlaps are added so that a single
  // error lists them all.
  const std::vector<OverlapEntry> between = overlapBetweenParts(paths, contours);
  found.insert(found.end(), between.begin(), between.end());
  refuseOverlaps(found);
}

void validateCutLayoutBetweenParts(const NestingLayout& layout, const CutLayoutConfig& config,
                                   const std::vector<sheet::CutPath>& paths, ContourPolygons& contours) {
  refuseOverlaps(overlapBetweenParts(paths, contours));
  validateCutLayoutWithinSheet(layout, config, paths);
}

void validateCutLayoutWithinSheet(const NestingLayout& layout, const CutLayoutConfig& config,
                                  const std::vector<sheet::CutPath>& paths) {
  const sheet::Stock& s = layout.stock;
  // With no sheet size there is no boundary to check.
  if (!(s.width > 0 && s.height > 0)) return;
  std::vector<sheet::SheetEntity> cut;
  // With common edges on, the paths are built afresh with commonEdge set, instead of using the
  // passed paths.
  for (const auto& p :
       config.commonEdge ? sheet::orderedPaths(layout.partLayout(), orderConfigOf(config, true)) : paths)
    if (p.layer == "CUT")
      for (const auto& seg : p.segments) cut.push_back(sheet::segmentEntity(seg, "CUT"));
  if (cut.empty()) return;
  const sheet::Bounds b = sheet::bounds(cut);
  // The bounds test allows the slack on every side, so a path ending at -0.0005 mm still passes.
  if (b.minX < -SHEET_PATH_SLACK || b.minY < -SHEET_PATH_SLACK || b.maxX > s.width + SHEET_PATH_SLACK ||
      b.maxY > s.height + SHEET_PATH_SLACK)
    throw NestingError(PATHS_BEYOND_SHEET);
}

}  // namespace sm::nesting
