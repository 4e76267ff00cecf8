/*
 * Validates component snapshots and their pieces, expands a number of sets into one part request
 * per piece copy, and reads a layout's parts back into per-set tallies. Each request's source
 * record carries its workgroup, snapshot, instance id, piece ordinal and required piece count;
 * SetTally groups parts by instance id from those records and judges each set complete, waiting or
 * incomplete. layoutSets builds the same LayoutSets from a live NestingLayout or from its JSON
 * form, so the production summary, workgroup progress and material review read either one alike.
 */
#include "sheetmetal/nesting/nesting_model.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/sheet/mm_tolerances.hpp"

namespace sm::nesting {
namespace {

constexpr const char* SET_LABEL_JOIN = " · ";

// Anything that is not a string counts as blank, so a missing or numeric id is refused just like "
// ".
bool blank(const Json& v) {
  if (!v.is_string()) return true;
  const auto& s = v.get_ref<const std::string&>();
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// 2.0 passes for lo 1, while 2.5, 0 and NaN fail.
bool isWhole(const Json& v, double lo, double hi) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d == std::floor(d) && d >= lo && d <= hi;
}

// Gives one shared null for non-objects and missing keys, so chained lookups do not throw and the
// returned reference stays valid.
const Json& member(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  const auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

std::string textOr(const Json& v, std::string fallback = "") {
  return v.is_string() ? v.get<std::string>() : fallback;
}

// Each piece needs a non-blank id and dxf with the id unique in the list; perComponent defaults to
// 1 and the label falls back to the id. Only these four fields are kept, and an empty list is
// refused.
Json checkedPieces(const Json& pieces) {
  if (!pieces.is_array() || pieces.empty()) throw NestingError(NO_PIECES);
  std::set<std::string> ids;
  Json out = Json::array();
  for (const Json& p : pieces) {
    const Json& id = member(p, "id");
    // Ids are compared as exact strings, so "a" and "a " are both allowed.
    if (blank(id) || blank(member(p, "dxf")) || !ids.insert(id.get<std::string>()).second)
      throw NestingError(PIECE_INVALID);
    const Json& count = member(p, "perComponent");
    if (!count.is_null() && !isWhole(count, 1, MAX_PIECES_PER_ADD)) throw NestingError(PER_COMPONENT_INVALID);
    const Json& label = member(p, "label");
    out.push_back({{"id", id},
                   {"label", blank(label) ? id : label},
                   {"dxf", p["dxf"]},
                   {"perComponent", count.is_null() ? 1 : count.get<int>()}});
  }
  return out;
}

// Absent or null means no thickness; the negated comparison also refuses NaN, so zero, negative,
// NaN and infinite values all throw.
std::optional<double> thicknessOf(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_number() || !std::isfinite(v.get<double>()) || !(v.get<double>() > 0))
    throw NestingError(THICKNESS_INVALID);
  return v.get<double>();
}

// Read leniently from stored parts: a non-number, zero or infinite thickness silently becomes
// none, while a negative one is kept.
std::optional<double> partThickness(const Json& v) {
  if (!v.is_number() || v.get<double>() == 0 || !std::isfinite(v.get<double>())) return std::nullopt;
  return v.get<double>();
}

// One set's tally while the layout is read.
struct SetEntry {
  // Copied from the first record seen for the set; every later part is compared against them.
  Json snapshotId, workgroupId, required;
  int onSheet = 0, waiting = 0;
  std::set<double> ordinals;
  bool conflict = false;
};

// Entries come first from the layout's instance list, then from the sheet and tray parts, and keep
// the order in which each instance id was first seen.
class SetTally {
 public:
  explicit SetTally(const LayoutSets& layout) {
    for (const Json& inst : layout.instances) {
      const Json& id = member(inst, "componentInstanceId");
      if (!id.is_string()) continue;
      // An instance listed with no parts still gets an entry with zero counts, which statusOf
      // judges against its required count.
      entryFor(id.get<std::string>(), inst);
    }
    for (const auto& p : layout.sheet) count(p, false);
    for (const auto& p : layout.tray) count(p, true);
  }

  std::vector<std::pair<const SetEntry*, const char*>> statuses() const {
    std::vector<std::pair<const SetEntry*, const char*>> out;
    for (const auto& id : order_) {
      const SetEntry& e = entries_.at(id);
      out.emplace_back(&e, statusOf(e));
    }
    return out;
  }

 private:
  std::map<std::string, SetEntry> entries_;
  std::vector<std::string> order_;

  // The first record decides the set's identity fields; later lookups return the existing entry
  // unchanged.
  SetEntry& entryFor(const std::string& id, const Json& record) {
    auto it = entries_.find(id);
    if (it != entries_.end()) return it->second;
    order_.push_back(id);
    SetEntry& e = entries_[id];
    e.snapshotId = member(record, "componentSnapshotId");
    e.workgroupId = member(record, "workgroupId");
    e.required = member(record, "requiredPieceCount");
    return e;
  }

  void count(const SetPart& p, bool waiting) {
    const Json& id = member(p.source, "componentInstanceId");
    // Parts without a non-empty instance id belong to no set and are not counted.
    if (!id.is_string() || id.get_ref<const std::string&>().empty()) return;
    SetEntry& e = entryFor(id.get<std::string>(), p.source);
    // Any difference from the first record marks a conflict, which makes the set incomplete
    // whatever its counts.
    if (member(p.source, "componentSnapshotId") != e.snapshotId ||
        member(p.source, "workgroupId") != e.workgroupId ||
        member(p.source, "requiredPieceCount") != e.required)
      e.conflict = true;
    (waiting ? e.waiting : e.onSheet) += 1;
    const Json& ordinal = member(p.source, "pieceOrdinal");
    // An unreadable ordinal can never complete the set.
    e.ordinals.insert(ordinal.is_number() ? ordinal.get<double>() : NAN);
  }

  // Complete needs no conflict, every ordinal readable, as many distinct ordinals as required and
  // as many parts in all as required; then waiting if any part is in the tray. For required 3,
  // ordinals 1, 2, 3 on the sheet are complete, one of them in the tray makes it waiting, and
  // ordinals 1, 1, 2 give two distinct and so incomplete. A non-numeric required becomes NaN,
  // which equals nothing, so the set is incomplete.
  static const char* statusOf(const SetEntry& e) {
    const double required = e.required.is_number() ? e.required.get<double>() : NAN;
    const bool allOrdinalsRead =
        std::none_of(e.ordinals.begin(), e.ordinals.end(), [](double o) { return std::isnan(o); });
    if (e.conflict || !allOrdinalsRead || static_cast<double>(e.ordinals.size()) != required ||
        static_cast<double>(e.onSheet + e.waiting) != required)
      return "incomplete";
    return e.waiting > 0 ? "waiting" : "complete";
  }
};

void tallyInto(SetCounts& c, const char* status) {
  const std::string s = status;
  (s == "complete" ? c.complete : s == "waiting" ? c.waiting : c.incomplete) += 1;
}

// A zero thickness reads as unknown like an absent one, and a missing material becomes empty.
SetPart setPartOf(const NestingPart& p) {
  return {p.id, p.source, p.material.value_or(""),
          p.thickness && *p.thickness != 0 ? p.thickness : std::nullopt};
}

// Parts read from JSON are taken leniently: a missing id or material becomes empty instead of
// throwing.
SetPart setPartOf(const Json& p) {
  return {textOr(member(p, "id")), member(p, "source"), textOr(member(p, "material")),
          partThickness(member(p, "thickness"))};
}

}  // namespace

// Checks identity, unit, thickness, pieces and parameters in that order; the copy returned has
// pieces replaced by the checked list, material forced to a string and thickness to a number or
// null.
Json checkedSnapshot(const Json& s) {
  if (blank(member(s, "id")) || blank(member(s, "componentKey")) || blank(member(s, "label")))
    throw NestingError(SNAPSHOT_IDENTITY);
  const Json& unit = member(s, "inputUnit");
  if (unit != "mm" && unit != "cm") throw NestingError(INPUT_UNIT_INVALID);
  const std::optional<double> thickness = thicknessOf(member(s, "thickness"));
  Json out = s;
  out["pieces"] = checkedPieces(member(s, "pieces"));
  if (!member(s, "parameters").is_object()) throw NestingError(PARAMETERS_INVALID);
  out["material"] = textOr(member(s, "material"));
  out["thickness"] = thickness ? Json(*thickness) : Json();
  return out;
}

// The snapshot must declare schemaVersion 2, kind declared-pieces, and the same id as the item.
Json snapshotOf(const Json& item) {
  if (blank(member(item, "id"))) throw NestingError(ITEM_INVALID);
  const Json& snapshot = member(item, "snapshot");
  if (member(snapshot, "schemaVersion") != 2 || member(snapshot, "id") != item["id"] ||
      member(snapshot, "kind") != "declared-pieces")
    throw NestingError(SNAPSHOT_FORMAT);
  return checkedSnapshot(snapshot);
}

// Pieces with perComponent 2 and 3 give 5; the result is at least 1, since the list is never empty
// and each count is at least 1.
int piecesPerSet(const Json& snapshot) {
  int total = 0;
  for (const Json& p : checkedPieces(member(snapshot, "pieces"))) total += p["perComponent"].get<int>();
  return total;
}

// Rounded down, and never divides by zero because piecesPerSet is at least 1.
int maxSetsPerAdd(const Json& item) {
  return std::min(MAX_SETS_PER_ADD, MAX_PIECES_PER_ADD / piecesPerSet(snapshotOf(item)));
}

// A missing or null requiredSets means no plan; an item that is not an object throws.
std::optional<int> requiredSetsOf(const Json& item) {
  if (!item.is_object()) throw NestingError(ITEM_INVALID);
  const Json& planned = member(item, "requiredSets");
  if (planned.is_null()) return std::nullopt;
  if (!isWhole(planned, 1, MAX_PLANNED_SETS)) throw NestingError(PLANNED_SETS_INVALID);
  return planned.get<int>();
}

bool validSetQuantity(const Json& quantity) { return isWhole(quantity, 1, MAX_SETS_PER_ADD); }

std::vector<PartRequest> instanceRequests(const Json& snapshot, const Json& quantity,
                                          const std::string& groupId,
                                          const std::vector<std::string>& instanceIds) {
  const Json pieces = checkedPieces(member(snapshot, "pieces"));
  if (!validSetQuantity(quantity)) throw NestingError(QUANTITY_INVALID);
  const int sets = quantity.get<int>();
  int perSet = 0;
  for (const Json& p : pieces) perSet += p["perComponent"].get<int>();
  // The total piece cap is checked before the instance ids, so too many pieces is reported first.
  if (perSet * sets > MAX_PIECES_PER_ADD) throw NestingError(TOO_MANY_PIECES);
  // Exactly one instance id is needed per set; set n takes instanceIds[n - 1].
  if (static_cast<int>(instanceIds.size()) != sets) throw NestingError("构件实例编号数量与套数不符");

  const std::string label = textOr(member(snapshot, "label"));
  const std::string material = textOr(member(snapshot, "material"));
  const Json& thickness = member(snapshot, "thickness");
  std::vector<PartRequest> out;
  out.reserve(static_cast<size_t>(perSet * sets));
  for (int set = 1; set <= sets; ++set) {
    // Ordinals restart at 1 for each set and run across all its pieces: pieces A×2 and B×1 give A
    // ordinals 1 and 2, B ordinal 3, with requiredPieceCount 3, which is what statusOf later
    // checks.
    int ordinal = 0;
    for (const Json& p : pieces) {
      const int copies = p["perComponent"].get<int>();
      for (int copy = 1; copy <= copies; ++copy) {
        PartRequest r;
        r.dxf = p["dxf"].get<std::string>();
        // A one-piece set keeps the snapshot label; otherwise the piece label is appended after
        // the separator.
        r.label = perSet == 1 ? label : label + SET_LABEL_JOIN + p["label"].get<std::string>();
        r.material = material;
        // checkedSnapshot leaves thickness a number or null, so null means the request has no
        // thickness.
        if (thickness.is_number()) r.thickness = thickness.get<double>();
        r.source = {{"schemaVersion", 1},
                    {"workgroupId", groupId},
                    {"componentSnapshotId", snapshot["id"]},
                    {"componentInstanceId", instanceIds[static_cast<size_t>(set - 1)]},
                    {"cutPieceId", p["id"]},
                    {"copyIndex", set},
                    {"pieceCopyIndex", copy},
                    {"pieceOrdinal", ++ordinal},
                    {"requiredPieceCount", perSet}};
        out.push_back(std::move(r));
      }
    }
  }
  return out;
}

LayoutSets layoutSets(const NestingLayout& layout) {
  LayoutSets l;
  l.instances = layout.componentInstances;
  for (const auto& p : layout.parts) l.sheet.push_back(setPartOf(p));
  for (const auto& p : layout.tray) l.tray.push_back(setPartOf(p));
  return l;
}

LayoutSets layoutSets(const Json& layout) {
  LayoutSets l;
  for (const Json& i : member(layout, "componentInstances")) l.instances.push_back(i);
  for (const Json& p : member(layout, "parts")) l.sheet.push_back(setPartOf(p));
  for (const Json& p : member(layout, "tray")) l.tray.push_back(setPartOf(p));
  return l;
}

SetCounts productionSummary(const LayoutSets& layout) {
  SetCounts c;
  const SetTally tally(layout);
  for (const auto& [entry, status] : tally.statuses()) tallyInto(c, status);
  return c;
}

// The plan is read before the item id is checked. Only sets whose workgroup and snapshot both
// match count; remaining is the plan minus those sets, never below zero, and stays unset without a
// plan.
WorkgroupProgress workgroupProgress(const LayoutSets& layout, const std::string& groupId, const Json& item) {
  WorkgroupProgress p;
  p.planned = requiredSetsOf(item);
  if (blank(member(item, "id"))) throw NestingError(ITEM_INVALID);
  const SetTally tally(layout);
  for (const auto& [entry, status] : tally.statuses()) {
    if (entry->workgroupId != groupId || entry->snapshotId != item["id"]) continue;
    p.added += 1;
    tallyInto(p.counts, status);
  }
  if (p.planned) p.remaining = std::max(0, *p.planned - p.added);
  return p;
}

// Only sheet parts are reviewed. A missing machine thickness becomes NaN, and a comparison with
// NaN is false, so thickness then never differs; a known mismatch wins over an unknown value, and
// a part is unknown only where nothing it states differs.
MaterialReview manufacturingMaterialReview(const LayoutSets& layout, const Json& machine) {
  const std::string machineMaterial = textOr(member(machine, "material"));
  const Json& t = member(machine, "thickness");
  const double machineThickness = t.is_number() ? t.get<double>() : NAN;
  MaterialReview r;
  for (const auto& p : layout.sheet) {
    const bool materialDiffers = !p.material.empty() && p.material != machineMaterial;
    const bool thicknessDiffers =
        p.thickness && std::fabs(*p.thickness - machineThickness) > sheet::SAME_THICKNESS_MM;
    if (materialDiffers || thicknessDiffers)
      r.mismatch.push_back(p.id);
    else if (p.material.empty() || !p.thickness)
      r.unknown.push_back(p.id);
  }
  return r;
}

}  // namespace sm::nesting
