/*
 * Writes the elbow, door, Cold12 and Cold16 models from elbow.cpp to JSON with nlohmann to_json
 * overloads. The fields every model has go into one object literal. Optional fields are added
 * afterwards through putOptional, so a model that never set them simply lacks those keys. Stations
 * go through their own overload, and stadium sequences become objects holding idx and pos arrays.
 */
#include "sheetmetal/kernel/elbow_json.hpp"

namespace sm::kernel {

// ---- JSON ----------------------------------------------------------------------
namespace {

// The stadium walk as parallel arrays: station indices and their running positions.
nlohmann::json stadiumJson(const StadiumSeq& s) { return {{"idx", s.idx}, {"pos", s.pos}}; }

// Leaves the key out entirely when the optional is empty.
template <class T>
void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

}  // namespace

void to_json(nlohmann::json& j, const ElbowStation& s) {
  j = {{"deg", s.deg}, {"x", s.x}, {"h", s.h}, {"lower", s.lower}, {"upper", s.upper}};
  // Only calcElbowAny sets cut on its stations.
  putOptional(j, "cut", s.cut);
}

void to_json(nlohmann::json& j, const ElbowModel& m) {
  j = {{"D", m.D}, {"rho", m.rho}, {"st", m.st}, {"pitch", m.pitch}, {"seq", m.seq}};
  // These optionals appear only from the calc function that filled them; for example, arcOut comes
  // only from calcElbow90.
  putOptional(j, "R", m.R);
  putOptional(j, "th", m.th);
  putOptional(j, "arcOut", m.arcOut);
  putOptional(j, "arcInsOut", m.arcInsOut);
  putOptional(j, "arcInsIn", m.arcInsIn);
  // heartsW is the exception. Whenever arcOut is present the key is written, and it holds null
  // when the hearts count was not positive.
  if (m.arcOut) j["heartsW"] = m.heartsW ? nlohmann::json(*m.heartsW) : nlohmann::json(nullptr);
  putOptional(j, "chordIn", m.chordIn);
  putOptional(j, "bendDeg", m.bendDeg);
  putOptional(j, "insOut", m.insOut);
  putOptional(j, "insIn", m.insIn);
  // The calc functions in elbow.cpp leave seamAllowance empty, so the key appears only when the
  // model has it set.
  putOptional(j, "seamAllowance", m.seamAllowance);
}

void to_json(nlohmann::json& j, const DoorModel& m) {
  // heart is written through stadiumJson; seamAllowance is the door model's only optional field.
  j = {{"D", m.D},
       {"r", m.r},
       {"edgeDeg", m.edgeDeg},
       {"heartDeg", m.heartDeg},
       {"ext", m.ext},
       {"Rh", m.Rh},
       {"c11", m.c11},
       {"p12", m.p12},
       {"c9", m.c9},
       {"c10", m.c10},
       {"F8", m.F8},
       {"F9", m.F9},
       {"edge", m.edge},
       {"edgeAdd", m.edgeAdd},
       {"halfEdge", m.halfEdge},
       {"halfCenter", m.halfCenter},
       {"pitch", m.pitch},
       {"seqEdge", m.seqEdge},
       {"heart", stadiumJson(m.heart)}};
  putOptional(j, "seamAllowance", m.seamAllowance);
}

void to_json(nlohmann::json& j, const Cold12Model& m) {
  // edge and heart are plain height arrays, and heartSeq is the stadium walk.
  j = {{"De", m.De},
       {"ext", m.ext},
       {"ho", m.ho},
       {"N6", m.N6},
       {"O6", m.O6},
       {"turnInsideR", m.turnInsideR},
       {"turnCenterR", m.turnCenterR},
       {"edge", m.edge},
       {"heart", m.heart},
       {"pitch", m.pitch},
       {"seqEdge", m.seqEdge},
       {"heartSeq", stadiumJson(m.heartSeq)}};
  putOptional(j, "seamAllowance", m.seamAllowance);
}

void to_json(nlohmann::json& j, const Cold16Model& m) {
  // Includes the reference-table angles and arc alongside the station heights.
  j = {{"D", m.D},
       {"Dc", m.Dc},
       {"ext", m.ext},
       {"turnInsideR", m.turnInsideR},
       {"turnCenterR", m.turnCenterR},
       {"edge", m.edge},
       {"center", m.center},
       {"linkEdge", m.linkEdge},
       {"linkCenter", m.linkCenter},
       {"pitch", m.pitch},
       {"seqEdge", m.seqEdge},
       {"heartSeq", stadiumJson(m.heartSeq)},
       {"refEdgeDeg", m.refEdgeDeg},
       {"refHeartDeg", m.refHeartDeg},
       {"refArc", m.refArc}};
  putOptional(j, "seamAllowance", m.seamAllowance);
}

}  // namespace sm::kernel
