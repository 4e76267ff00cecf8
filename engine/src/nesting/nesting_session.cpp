/*
 * Copies a nesting layout's content and session flags into undo steps and snapshot text, compares
 * them, and writes them back. contentOf and putContent move the fields between a layout and a
 * LayoutContent. contentText builds JSON text from the layout settings, the sheet and tray parts
 * and the flags, and changeText may leave out entities already held by the step before.
 * restoreSnapshot reads everything into locals before touching the layout. NestingSession wraps
 * changes in transact with a bounded undo history, and runs auto-nesting with unplaced parts sent
 * to the tray.
 */
#include "sheetmetal/nesting/nesting_session.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "sheetmetal/nesting/nesting_error.hpp"
#include "sheetmetal/nesting/part_json.hpp"
#include "sheetmetal/sheet/geometry_json.hpp"

namespace sm::nesting {
namespace {

// JSON text has no minus zero: the page's own text of a snapshot writes it as 0.
void zeroWithoutSign(Json& v) {
  // Only floats are touched: minus zero compares equal to 0, so it becomes plus zero, while
  // integers stay as they are.
  if (v.is_number_float()) {
    if (v.get<double>() == 0) v = 0.0;
  } else if (v.is_structured()) {
    // Arrays and objects are walked recursively; iterating an object visits its values.
    for (Json& item : v) zeroWithoutSign(item);
  }
}

// Part ids whose geometry a text may leave out, with the entity list they had.
using SharedGeometry = std::unordered_map<std::string, const NestingPart*>;

// A part is written without entities only when `shared` holds its id with the very same entity
// list object, a handle comparison rather than equal content. With an empty map every part is
// written in full.
Json partsJson(const std::vector<NestingPart>& parts, const SharedGeometry& shared = {}) {
  Json out = Json::array();
  for (const auto& p : parts) {
    const auto had = shared.find(p.id);
    out.push_back(had == shared.end() || had->second->entities != p.entities ? partJson(p)
                                                                             : partWithoutEntities(p));
  }
  return out;
}

// The parts of a layout by id, sheet first: the first of an id wins.
SharedGeometry partsById(const NestingLayout& l) {
  // emplace keeps the first entry for an id, so a sheet part hides a tray part of the same id. The
  // pointers last only while the layout's part vectors are unchanged.
  SharedGeometry out;
  for (const auto* list : {&l.parts, &l.tray})
    for (const auto& p : *list) out.emplace(p.id, &p);
  return out;
}

// A part without "entities" takes those `geometryOf` gives for it, else
// those of the part of its id in `current`.
std::vector<NestingPart> partsOf(const Json& list, const SharedGeometry& current,
                                 const GeometryOf& geometryOf) {
  std::vector<NestingPart> out;
  // A missing or non-array list gives no parts rather than an error.
  if (!list.is_array()) return out;
  for (const Json& j : list) {
    // Non-objects go to partFromJson as they are, so its own error handling applies; parts that
    // carry entities are parsed whole.
    if (!j.is_object() || j.contains("entities")) {
      out.push_back(partFromJson(j));
      continue;
    }
    // The callback is asked first. A null answer, or no callback, falls back to the current
    // layout's part of that id. An absent or non-string id throws a JSON exception, which
    // restoreSnapshot turns into SNAPSHOT_INVALID.
    EntityList given = geometryOf ? geometryOf(j) : nullptr;
    if (!given) {
      const auto had = current.find(j.at("id").get<std::string>());
      if (had == current.end()) throw NestingError(SNAPSHOT_INVALID);
      given = had->second->entities;
    }
    // An empty entities array lets partFromJson read the rest; the list is then swapped for the
    // given one without copying its entities.
    Json with = j;
    with["entities"] = Json::array();
    NestingPart p = partFromJson(with);
    p.entities = std::move(given);
    out.push_back(std::move(p));
  }
  return out;
}

// True when the bounds pass any stock edge, meaning outside x in [0, width] or y in [0, height],
// by more than SWEEP_SLACK.
bool leavesSheet(const sheet::Bounds& b, const sheet::Stock& s) {
  return b.minX < -SWEEP_SLACK || b.minY < -SWEEP_SLACK || b.maxX > s.width + SWEEP_SLACK ||
         b.maxY > s.height + SWEEP_SLACK;
}

// Moves the sheet parts that `goes` picks to the end of the tray, in sheet order.
template <typename Pred>
int moveToTray(NestingLayout& layout, Pred goes) {
  // goes(i) sees index i in the original order. Later parts are not moved yet, so the predicate
  // may still read layout.parts[i]. Parts already in the tray keep their place, moved ones follow,
  // and the count moved is returned.
  std::vector<NestingPart> stay;
  int moved = 0;
  for (size_t i = 0; i < layout.parts.size(); ++i) {
    if (goes(i)) {
      layout.tray.push_back(std::move(layout.parts[i]));
      ++moved;
    } else {
      stay.push_back(std::move(layout.parts[i]));
    }
  }
  layout.parts = std::move(stay);
  return moved;
}

}  // namespace

LayoutContent contentOf(const NestingLayout& l) {
  return {l.parts, l.tray, l.componentInstances, l.stock, l.machine, l.commonEdge, l.gap, l.cutOrder};
}

void putContent(NestingLayout& l, LayoutContent c) {
  l.parts = std::move(c.parts);
  l.tray = std::move(c.tray);
  l.componentInstances = std::move(c.componentInstances);
  l.stock = c.stock;
  l.machine = std::move(c.machine);
  l.commonEdge = c.commonEdge;
  l.gap = c.gap;
  l.cutOrder = std::move(c.cutOrder);
}

SessionFlags flagsFromJson(const Json& j) {
  SessionFlags f;
  if (!j.is_object()) return f;
  // Non-string tags are skipped and repeats dropped, keeping first-seen order: ["a", 3, "a", "b"]
  // gives a, b.
  for (const Json& tag : j.value("sourceTags", Json::array()))
    if (tag.is_string() && std::find(f.sourceTags.begin(), f.sourceTags.end(), tag) == f.sourceTags.end())
      f.sourceTags.push_back(tag.get<std::string>());
  // Only a JSON true sets a flag; a missing key, null or a string leaves it false.
  f.projectImported = j.value("projectImported", Json()) == true;
  f.autoRan = j.value("autoRan", Json()) == true;
  return f;
}

Json flagsJson(const SessionFlags& f) {
  return Json{{"sourceTags", f.sourceTags}, {"projectImported", f.projectImported}, {"autoRan", f.autoRan}};
}

namespace {

// Flags are merged last with update, so a settings key sharing a flag's name is overwritten.
std::string contentText(const LayoutContent& l, const SessionFlags& flags,
                        const SharedGeometry& shared = {}) {
  Json s = layoutSettingsJson(l);
  s["parts"] = partsJson(l.parts, shared);
  s["tray"] = partsJson(l.tray, shared);
  s.update(flagsJson(flags));
  zeroWithoutSign(s);
  return s.dump();
}

// Numbers as the snapshot text tells them apart: NaN writes as null like
// another NaN, minus zero as zero.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

bool samePoints(const std::vector<sheet::Point>& a, const std::vector<sheet::Point>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
           return sameNumber(p.x, q.x) && sameNumber(p.y, q.y);
         });
}

// The four-iterator equal also requires both bulge lists to have the same length.
bool sameEntity(const sheet::SheetEntity& a, const sheet::SheetEntity& b) {
  return a.type == b.type && a.layer == b.layer && samePoints(a.points, b.points) && sameNumber(a.x, b.x) &&
         sameNumber(a.y, b.y) && sameNumber(a.r, b.r) && sameNumber(a.a0, b.a0) && sameNumber(a.a1, b.a1) &&
         a.clockwise == b.clockwise && a.closed == b.closed &&
         std::equal(a.bulges.begin(), a.bulges.end(), b.bulges.begin(), b.bulges.end(), sameNumber);
}

// The same list object, or both null, is equal at once; a single null is unequal; otherwise
// entities compare in order.
bool sameEntities(const EntityList& a, const EntityList& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return std::equal(a->begin(), a->end(), b->begin(), b->end(), sameEntity);
}

bool sameParts(const std::vector<NestingPart>& a, const std::vector<NestingPart>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), samePart);
}

bool sameFlags(const SessionFlags& a, const SessionFlags& b) {
  return a.sourceTags == b.sourceTags && a.projectImported == b.projectImported && a.autoRan == b.autoRan;
}

}  // namespace

// Two absent thicknesses match, but one absent and one present do not. Numbers go through
// sameNumber, so NaN matches NaN and minus zero matches zero.
bool samePart(const NestingPart& a, const NestingPart& b) {
  const auto& s = a.transform;
  const auto& t = b.transform;
  const bool sameThickness = a.thickness.has_value() == b.thickness.has_value() &&
                             (!a.thickness || sameNumber(*a.thickness, *b.thickness));
  return a.id == b.id && a.unit == b.unit && sameNumber(s.angle, t.angle) && s.mirrorX == t.mirrorX &&
         s.mirrorY == t.mirrorY && sameNumber(s.dx, t.dx) && sameNumber(s.dy, t.dy) && a.label == b.label &&
         a.material == b.material && sameThickness && a.source == b.source &&
         sameEntities(a.entities, b.entities);
}

// Gets the same minus-zero cleanup as whole snapshots.
Json snapshotPartJson(const NestingPart& part, bool withEntities) {
  Json j = withEntities ? partJson(part) : partWithoutEntities(part);
  zeroWithoutSign(j);
  return j;
}

std::string snapshotText(const NestingLayout& l, const SessionFlags& flags) {
  return contentText(contentOf(l), flags);
}

// Settings and flags only, with no parts or tray.
std::string snapshotHeadText(const NestingLayout& l, const SessionFlags& flags) {
  Json s = layoutSettingsJson(l);
  s.update(flagsJson(flags));
  zeroWithoutSign(s);
  return s.dump();
}

std::string stepText(const UndoStep& step) { return contentText(step.content, step.flags); }

// Sheet parts of the step before, then tray parts with the first of an id kept, let unchanged
// entity lists be left out. Reading such text back needs that geometry from a callback or the
// current layout.
std::string changeText(const NestingLayout& l, const SessionFlags& flags, const UndoStep& before) {
  SharedGeometry shared;
  for (const auto* list : {&before.content.parts, &before.content.tray})
    for (const auto& p : *list) shared.emplace(p.id, &p);
  return contentText(contentOf(l), flags, shared);
}

// Compares field by field instead of building both texts: stock sizes and gap go through
// sameNumber, the other fields through ==.
bool sameAsStep(const NestingLayout& l, const SessionFlags& flags, const UndoStep& step) {
  const LayoutContent& c = step.content;
  return sameFlags(flags, step.flags) && sameParts(l.parts, c.parts) && sameParts(l.tray, c.tray) &&
         l.componentInstances == c.componentInstances && sameNumber(l.stock.width, c.stock.width) &&
         sameNumber(l.stock.height, c.stock.height) && l.machine == c.machine &&
         l.commonEdge == c.commonEdge && sameNumber(l.gap, c.gap) && l.cutOrder == c.cutOrder;
}

void restoreSnapshot(NestingLayout& layout, SessionFlags& flags, const std::string& text) {
  Json s;
  // A parse failure becomes SNAPSHOT_INVALID and leaves the layout and flags as they were.
  try {
    s = Json::parse(text);
  } catch (const Json::exception&) {
    throw NestingError(SNAPSHOT_INVALID);
  }
  restoreSnapshot(layout, flags, s);
}

void restoreSnapshot(NestingLayout& layout, SessionFlags& flags, const Json& s,
                     const GeometryOf& geometryOf) {
  // Everything is read into c and f first, and any JSON exception becomes SNAPSHOT_INVALID. The
  // layout and flags are written only after the whole text has been read.
  LayoutContent c;
  SessionFlags f;
  try {
    const SharedGeometry had = partsById(layout);
    // "parts" is required, because at throws when it is absent; "tray" and the other keys fall
    // back to defaults.
    c.parts = partsOf(s.at("parts"), had, geometryOf);
    c.tray = partsOf(s.value("tray", Json::array()), had, geometryOf);
    for (const Json& i : s.value("componentInstances", Json::array())) c.componentInstances.push_back(i);
    const Json stock = s.value("stock", Json::object());
    // A missing stock gives 0 by 0, which sweepOutside treats as no sheet; a non-number size
    // throws and reads as invalid.
    c.stock = {stock.value("width", 0.0), stock.value("height", 0.0)};
    // A gap that is present but not a number, such as null, reads as 0.
    c.gap = s.value("gap", Json(0)).is_number() ? s["gap"].get<double>() : 0;
    c.machine = s.value("machine", Json());
    c.commonEdge = s.value("commonEdge", Json()) == true;
    const Json order = s.value("cutOrder", Json());
    // A non-array cut order leaves it empty; an array holding a non-string throws and reads as
    // invalid.
    if (order.is_array()) c.cutOrder = order.get<std::vector<std::string>>();
    f = flagsFromJson(s);
  } catch (const Json::exception&) {
    throw NestingError(SNAPSHOT_INVALID);
  }
  putContent(layout, std::move(c));
  flags = std::move(f);
}

// The session keeps a reference to l, so the layout must outlive it.
NestingSession::NestingSession(NestingLayout& l, SessionFlags f) : layout(l), flags(std::move(f)) {}

std::string NestingSession::snapshot() const { return snapshotText(layout, flags); }

void NestingSession::restore(const std::string& text) { restoreSnapshot(layout, flags, text); }

void NestingSession::restore(UndoStep step) {
  putContent(layout, std::move(step.content));
  flags = std::move(step.flags);
}

// Past MAX_UNDO_STEPS the oldest steps are dropped.
void NestingSession::pushHistory(UndoStep step) {
  history.push_back(std::move(step));
  while (history.size() > MAX_UNDO_STEPS) history.pop_front();
}

// The state before the change is kept. If change throws, layout and flags are put back and the
// exception passes on with nothing recorded. A change that leaves everything the same returns
// false and adds no step.
bool NestingSession::transact(const std::function<void()>& change) {
  UndoStep before{contentOf(layout), flags};
  try {
    change();
  } catch (...) {
    restore(std::move(before));
    throw;
  }
  if (sameAsStep(layout, flags, before)) return false;
  pushHistory(std::move(before));
  return true;
}

bool NestingSession::undo() {
  // Cleared first so an undo with empty history reports no change.
  lastChanged_ = false;
  if (history.empty()) return false;
  // Restores the newest step and discards it; no redo step is kept.
  restore(std::move(history.back()));
  history.pop_back();
  lastChanged_ = true;
  return true;
}

int NestingSession::sweepOutside() {
  const sheet::Stock s = layout.stock;
  // A stock without positive width and height, NaN sizes included, sweeps nothing.
  if (!(s.width > 0 && s.height > 0)) return 0;
  // Taken before moving, since moveToTray reorders parts while its predicate uses original
  // indices. Parts with no bounds stay on the sheet.
  const auto placed = layout.placed();
  return moveToTray(layout, [&](size_t i) { return placed[i].bounds && leavesSheet(*placed[i].bounds, s); });
}

NestResult NestingSession::autoNestIntoTray(const NestOptions& options) {
  LayoutContent start = contentOf(layout);
  try {
    // Tray parts join after the sheet parts, so nesting sees every part; the session's progress
    // callback fills in when options has none.
    for (auto& p : layout.tray) layout.parts.push_back(std::move(p));
    layout.tray.clear();
    NestOptions withProgress = options;
    if (!withProgress.progress) withProgress.progress = progress;
    NestResult r = autoNest(layout, withProgress);
    // A stopped run puts back the content as it was, tray included, and leaves lastNest unchanged.
    if (r.stopped) {
      putContent(layout, std::move(start));
      return r;
    }
    // Membership is by id, so every sheet part sharing an unplaced id goes to the tray; placed is
    // then the count left on the sheet.
    const std::set<std::string> unplaced(r.unplaced.begin(), r.unplaced.end());
    moveToTray(layout, [&](size_t i) { return unplaced.count(layout.parts[i].id) > 0; });
    r.placed = static_cast<int>(layout.parts.size());
    r.utilization = utilization(layout);
    lastNest = r;
    return r;
  } catch (...) {
    // Only what nesting touches comes back here; the transaction restores the rest.
    start.machine = layout.machine;
    start.commonEdge = layout.commonEdge;
    start.cutOrder = layout.cutOrder;
    putContent(layout, std::move(start));
    throw;
  }
}

}  // namespace sm::nesting
