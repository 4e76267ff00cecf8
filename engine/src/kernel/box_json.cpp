/*
 * Converts the box kernel's results to JSON through nlohmann to_json overloads, using the field
 * names as keys. Nested parts, such as the bands and plate inside ValveBoxParts, go through their
 * own overloads, and bounding boxes go through bboxJson. Each part therefore keeps the same shape
 * wherever it appears.
 */
#include "sheetmetal/kernel/box_json.hpp"

namespace sm::kernel {

namespace {

// Writes all six values, including the derived width and height.
nlohmann::json bboxJson(const BBox& b) {
  return {{"x0", b.x0}, {"y0", b.y0}, {"x1", b.x1}, {"y1", b.y1}, {"w", b.w}, {"h", b.h}};
}

}  // namespace

// ---- data for the page ------------------------------------------------------------------

void to_json(nlohmann::json& j, const ValveSqModel& m) {
  j = {{"D", m.D},           {"capH", m.capH}, {"capHa", m.capHa}, {"capR", m.capR},       {"capRa", m.capRa},
       {"corner", m.corner}, {"yc", m.yc},     {"top", m.top},     {"quarter", m.quarter}, {"band", m.band}};
}

void to_json(nlohmann::json& j, const BandPlate& b) { j = {{"X", b.X}, {"Y", b.Y}, {"outline", b.outline}}; }

void to_json(nlohmann::json& j, const HalfPlate& p) {
  j = {{"outline", p.outline}, {"mirrored", p.mirrored}};
}

void to_json(nlohmann::json& j, const ValveBoxParts& p) {
  j = {{"arc2", p.arc2},   {"bandManual", p.bandManual}, {"bandAuto", p.bandAuto},
       {"plate", p.plate}, {"pb", bboxJson(p.pb)},       {"net", p.net}};
}

void to_json(nlohmann::json& j, const FlangeModel& m) { j = {{"r", m.r}}; }

// netInner is written even for a disc, where it stays empty.
void to_json(nlohmann::json& j, const FlangeSector& s) {
  j = {{"outline", s.outline},
       {"arcs", s.arcs},
       {"netOuter", s.netOuter},
       {"netInner", s.netInner},
       {"seamLines", s.seamLines},
       {"rO", s.rO},
       {"rI", s.rI},
       {"angle", s.angle},
       {"seam", s.seam},
       {"fold", s.fold},
       {"bevel", s.bevel},
       {"chord", s.chord},
       {"landOut", s.landOut},
       {"landIn", s.landIn}};
}

void to_json(nlohmann::json& j, const FlangeBoxParts& p) {
  // The sector size is written as a nested object with radialW and chord.
  j = {{"m", p.m},
       {"ri", p.ri},
       {"band", p.band},
       {"plate", p.plate},
       {"sector", {{"radialW", p.sector.radialW}, {"chord", p.sector.chord}}},
       {"partDivisionCount", p.partDivisionCount}};
}

}  // namespace sm::kernel
