// Session and nesting-model entry points. The page keeps the session's state
// (flags and undo texts); each call brings the flags and answers them again.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "dxf_handles.hpp"
#include "entries.hpp"
#include "layout_handles.hpp"
#include "sheetmetal/machine/draft_record.hpp"
#include "sheetmetal/nesting/change_numbers.hpp"
#include "sheetmetal/nesting/nesting_model.hpp"
#include "sheetmetal/nesting/nesting_session.hpp"

namespace sm::api {
namespace {

using namespace sm::nesting;

// Undo steps the page holds by number, each kept with the layout it was taken
// from: freeing the layout frees them, and the page drops those it lets go.
struct KeptStep {
  int layout;
  UndoStep step;
};

std::map<int, KeptStep>& keptSteps() {
  static std::map<int, KeptStep> table;
  return table;
}

int keepStep(int layout, UndoStep step) {
  static int next = 0;
  keptSteps()[++next] = KeptStep{layout, std::move(step)};
  return next;
}

const UndoStep& stepArg(const Json& args) {
  const Json id = args.value("step", Json());
  const auto found = id.is_number_integer() ? keptSteps().find(id.get<int>()) : keptSteps().end();
  if (found == keptSteps().end()) throw RequestError(SNAPSHOT_INVALID);
  return found->second.step;
}

Json sessionActEntry(const Json& args) {
  NestingSession s(layoutByHandle(args.value("layout", Json())), flagsFromJson(args.value("flags", Json())));
  s.progress = nestProgressReport();
  s.drawings = drawingByHandle;
  const Json type = args.value("type", Json());
  const LayoutResolver resolve = [](const Json& ref) -> const NestingLayout* {
    return ref.is_object() && ref.contains("handle") ? &layoutByHandle(ref["handle"]) : nullptr;
  };
  Json answer = s.act(type.is_string() ? type.get<std::string>() : std::string(),
                      args.value("args", Json::object()), resolve);
  const Json step =
      s.lastChanged() ? Json(keepStep(args["layout"].get<int>(), std::move(s.history.back()))) : Json();
  Json out{{"answer", answer}, {"flags", flagsJson(s.flags)}, {"step", step}};
  // An action that nested says which lane won and how it ranks.
  if (s.lastNest) out["nest"] = Json{{"lane", s.lastNest->lane}, {"rank", s.lastNest->rank}};
  return out;
}

// {layout, snapshot: text} or {layout, step: number}; a step stays kept.
Json sessionRestoreEntry(const Json& args) {
  NestingSession s(layoutByHandle(args.value("layout", Json())));
  if (args.contains("step")) {
    s.restore(stepArg(args));
    return flagsJson(s.flags);
  }
  const Json text = args.value("snapshot", Json());
  if (!text.is_string()) throw RequestError(SNAPSHOT_INVALID);
  s.restore(text.get<std::string>());
  return flagsJson(s.flags);
}

// {layout} and the snapshot text as bytes: a worker's change with a new large
// part is megabytes of JSON; as a string inside the arguments it would be
// escaped on the page and read twice here.
Json sessionRestoreTextEntry(const Json& args, std::string text) {
  NestingSession s(layoutByHandle(args.value("layout", Json())));
  s.restore(text);
  return flagsJson(s.flags);
}

// {layout, flags} -> the number of a step kept of the state now.
Json keepEntry(const Json& args) {
  const Json handle = args.value("layout", Json());
  return keepStep(handle.is_number_integer() ? handle.get<int>() : 0,
                  UndoStep{contentOf(layoutByHandle(handle)), flagsFromJson(args.value("flags", Json()))});
}

// {layout, flags, step} -> the snapshot text less the geometry the step shares.
Json changeTextEntry(const Json& args) {
  return changeText(layoutByHandle(args.value("layout", Json())), flagsFromJson(args.value("flags", Json())),
                    stepArg(args));
}

// {layout, flags, step} -> the change's head text; its geometry is the
// answer's numbers (see changeNumbers), for a worker to hand on as bytes.
// Without a step (null), the whole layout: every part brings its geometry.
Json changeNumbersEntry(const Json& args) {
  static const UndoStep nothing{};
  const bool whole = args.value("step", Json()).is_null();
  ChangeNumbers change = changeNumbers(layoutByHandle(args.value("layout", Json())),
                                       flagsFromJson(args.value("flags", Json())), whole ? nothing : stepArg(args));
  answerNumbers() = std::move(change.numbers);
  return change.head;
}

// {layout, head: n} and bytes: the head's n bytes of text, then the numbers.
// Parsing megabytes of number text on the page takes seconds; these are copied.
Json sessionRestoreChangeEntry(const Json& args, std::string bytes) {
  const Json head = args.value("head", Json());
  if (!head.is_number_unsigned() || head.get<size_t>() > bytes.size() ||
      (bytes.size() - head.get<size_t>()) % sizeof(double) != 0)
    throw RequestError(SNAPSHOT_INVALID);
  const size_t headBytes = head.get<size_t>();
  NestingSession s(layoutByHandle(args.value("layout", Json())));
  restoreChangeNumbers(s.layout, s.flags, std::string_view(bytes).substr(0, headBytes),
                       reinterpret_cast<const unsigned char*>(bytes.data()) + headBytes,
                       (bytes.size() - headBytes) / sizeof(double));
  return flagsJson(s.flags);
}

// A change the page restores a piece at a time (a whole opened project's
// geometry is seconds of reading): the staged bytes by layout handle.
std::map<int, std::shared_ptr<StagedChange>>& stagedChanges() {
  static std::map<int, std::shared_ptr<StagedChange>> table;
  return table;
}

int stagedHandle(const Json& args) {
  const Json handle = args.value("layout", Json());
  layoutByHandle(handle);
  return handle.get<int>();
}

StagedChange& stagedOf(int handle) {
  const auto found = stagedChanges().find(handle);
  if (found == stagedChanges().end()) throw RequestError(SNAPSHOT_INVALID);
  return *found->second;
}

// {layout, head: n, size} and the first bytes of `size` as session.restoreChange
// takes them -> {left}: the numbers still to read (session.readStaged) once
// the rest of the bytes came (session.stageMore); the layout is not changed yet.
Json stageChangeEntry(const Json& args, std::string bytes) {
  const int handle = stagedHandle(args);
  stagedChanges().erase(handle);
  const Json head = args.value("head", Json());
  const Json size = args.value("size", Json(bytes.size()));
  if (!head.is_number_unsigned() || !size.is_number_unsigned()) throw RequestError(SNAPSHOT_INVALID);
  std::shared_ptr<StagedChange> staged = stageChange(bytes, head.get<size_t>(), size.get<size_t>());
  const size_t left = stagedLeft(*staged);
  stagedChanges()[handle] = std::move(staged);
  return Json{{"left", left}};
}

// {layout} and the next bytes -> {left}; bytes beyond the size let the change go and are refused.
Json stageMoreEntry(const Json& args, std::string bytes) {
  const int handle = stagedHandle(args);
  try {
    return Json{{"left", addStaged(stagedOf(handle), bytes)}};
  } catch (...) {
    stagedChanges().erase(handle);
    throw;
  }
}

// {layout, numbers} -> {left}: about `numbers` more read. A change that does
// not add up is dropped and refused.
Json readStagedEntry(const Json& args) {
  const int handle = stagedHandle(args);
  const Json numbers = args.value("numbers", Json());
  try {
    if (!numbers.is_number_unsigned()) throw RequestError(SNAPSHOT_INVALID);
    return Json{{"left", readStaged(stagedOf(handle), numbers.get<size_t>())}};
  } catch (...) {
    stagedChanges().erase(handle);
    throw;
  }
}

// {layout} -> the flags brought back, as session.restoreChange answers them.
Json restoreStagedEntry(const Json& args) {
  const int handle = stagedHandle(args);
  const std::shared_ptr<StagedChange> staged =
      stagedChanges().count(handle) ? stagedChanges()[handle] : nullptr;
  stagedChanges().erase(handle);
  if (!staged) throw RequestError(SNAPSHOT_INVALID);
  NestingSession s(layoutByHandle(args.value("layout", Json())));
  restoreStaged(s.layout, s.flags, *staged);
  return flagsJson(s.flags);
}

// {layout}: a staged change let go unrestored.
Json dropStagedEntry(const Json& args) {
  stagedChanges().erase(stagedHandle(args));
  return Json();
}

// {step} -> the step as snapshot text, for a page whose engine did not take it.
Json stepTextEntry(const Json& args) { return stepText(stepArg(args)); }

// {steps: [number]}: the page let these go.
Json dropStepsEntry(const Json& args) {
  for (const Json& id : args.value("steps", Json::array()))
    if (id.is_number_integer()) keptSteps().erase(id.get<int>());
  return true;
}

Json sessionSnapshotEntry(const Json& args) {
  return snapshotText(layoutByHandle(args.value("layout", Json())),
                      flagsFromJson(args.value("flags", Json())));
}

// What a draft record counts, without reading the parts across the boundary.
Json draftCountsEntry(const Json& args) {
  const NestingLayout& l = layoutByHandle(args.value("handle", Json()));
  return Json{{"parts", l.parts.size() + l.tray.size()},
              {"waiting", l.tray.size()},
              {"stock", {{"width", l.stock.width}, {"height", l.stock.height}}}};
}

// {layout, flags} -> the draft record after its tag and time, project text
// included; the page's save takes it through callText.
Json draftTailEntry(const Json& args) {
  const SessionFlags f = flagsFromJson(args.value("flags", Json()));
  return draftRecordTail(layoutByHandle(args.value("layout", Json())), f.sourceTags, f.autoRan);
}

// {layout, flags, have: {number: length}} -> one text: a line of JSON
// {head, pieces, sent, end}, then the texts of the fragments in `sent` order,
// each as it is. The draft tail as draftTail answers it is head, then each
// piece (a text, or the number of a fragment), then end. `sent` lists
// [number, length] of the numbered pieces the page does not have (a number it
// has with another length is sent again); a length is the text's UTF-16
// units, kept with it. A new large part's fragment is tens of megabytes: as a
// JSON string it would be escaped once more here and parsed back on the page,
// so it travels as it is beside the line.
Json draftPiecesEntry(const Json& args) {
  const SessionFlags f = flagsFromJson(args.value("flags", Json()));
  const DraftPieces d =
      draftRecordPieces(layoutByHandle(args.value("layout", Json())), f.sourceTags, f.autoRan);
  const Json have = args.value("have", Json::object());
  Json pieces = Json::array();
  Json sent = Json::array();
  std::string texts;
  std::set<uint64_t> taken;
  for (const ProjectPiece& p : d.data) {
    if (p.fragment == 0) {
      if (!p.text.empty()) pieces.push_back(p.text);
      continue;
    }
    pieces.push_back(p.fragment);
    const std::string key = std::to_string(p.fragment);
    const size_t length = p.units;
    const auto known = have.is_object() ? have.find(key) : have.end();
    const bool held =
        known != have.end() && known->is_number() && known->get<double>() == static_cast<double>(length);
    if (held || !taken.insert(p.fragment).second) continue;
    sent.push_back(Json::array({key, length}));
    texts += *pieceText(p);
  }
  std::string out = Json{{"head", d.head}, {"pieces", pieces}, {"sent", sent}, {"end", d.end}}.dump(
      -1, ' ', false, Json::error_handler_t::replace);
  out += '\n';
  out += texts;
  return Json(std::move(out));
}

// Layout fields the page sets directly, without an undo step.
Json setFieldsEntry(const Json& args) {
  NestingLayout& l = layoutByHandle(args.value("handle", Json()));
  if (args.contains("machine")) l.machine = args["machine"];
  if (args.contains("commonEdge")) l.commonEdge = args["commonEdge"] == true;
  if (args.contains("gap")) {
    const Json& g = args["gap"];
    if (!g.is_number() || !(g.get<double>() >= 0)) throw RequestError("零件间距必须是非负毫米数值");
    l.gap = g.get<double>();
  }
  return true;
}

Json copyContentEntry(const Json& args) {
  NestingLayout& to = layoutByHandle(args.value("handle", Json()));
  putContent(to, contentOf(layoutByHandle(args.value("from", Json()))));
  return true;
}

LayoutSets setsArg(const Json& args) {
  if (args.contains("handle")) return layoutSets(layoutByHandle(args["handle"]));
  return layoutSets(args.value("layout", Json::object()));
}

Json countsJson(const SetCounts& c) {
  return Json{{"complete", c.complete}, {"waiting", c.waiting}, {"incomplete", c.incomplete}};
}

Json optionalInt(const std::optional<int>& v) { return v ? Json(*v) : Json(); }

Json checkSnapshotEntry(const Json& args) { return checkedSnapshot(args.value("snapshot", Json())); }
Json snapshotOfEntry(const Json& args) { return snapshotOf(args.value("item", Json())); }
Json maxSetsPerAddEntry(const Json& args) { return maxSetsPerAdd(args.value("item", Json())); }
Json requiredSetsOfEntry(const Json& args) { return optionalInt(requiredSetsOf(args.value("item", Json()))); }

Json instanceRequestsEntry(const Json& args) {
  std::vector<std::string> ids;
  for (const Json& id : args.value("instanceIds", Json::array()))
    ids.push_back(id.is_string() ? id.get<std::string>() : std::string());
  const Json group = args.value("groupId", Json(""));
  Json out = Json::array();
  for (const auto& r : instanceRequests(args.value("snapshot", Json()), args.value("quantity", Json()),
                                        group.is_string() ? group.get<std::string>() : "", ids))
    out.push_back({{"dxf", r.dxf},
                   {"label", r.label},
                   {"material", r.material},
                   {"thickness", r.thickness ? Json(*r.thickness) : Json()},
                   {"source", r.source}});
  return out;
}

Json productionSummaryEntry(const Json& args) { return countsJson(productionSummary(setsArg(args))); }

Json workgroupProgressEntry(const Json& args) {
  const Json group = args.value("groupId", Json(""));
  const WorkgroupProgress p = workgroupProgress(
      setsArg(args), group.is_string() ? group.get<std::string>() : "", args.value("item", Json()));
  Json j = countsJson(p.counts);
  j["planned"] = optionalInt(p.planned);
  j["added"] = p.added;
  j["remaining"] = optionalInt(p.remaining);
  return j;
}

Json materialReviewEntry(const Json& args) {
  const MaterialReview r = manufacturingMaterialReview(setsArg(args), args.value("machine", Json()));
  return Json{{"mismatch", r.mismatch}, {"unknown", r.unknown}};
}

}  // namespace

void forgetUndoSteps(int layout) {
  std::erase_if(keptSteps(), [&](const auto& kept) { return kept.second.layout == layout; });
}

void addSessionEntries(EntryTable& t) {
  t["session.act"] = sessionActEntry;
  t["session.restore"] = sessionRestoreEntry;
  t["session.snapshot"] = sessionSnapshotEntry;
  t["session.stepText"] = stepTextEntry;
  t["session.keep"] = keepEntry;
  t["session.changeText"] = changeTextEntry;
  t["session.changeNumbers"] = changeNumbersEntry;
  t["session.dropSteps"] = dropStepsEntry;
  t["session.draftCounts"] = draftCountsEntry;
  t["session.draftTail"] = draftTailEntry;
  t["session.draftPieces"] = draftPiecesEntry;
  t["session.readStaged"] = readStagedEntry;
  t["session.restoreStaged"] = restoreStagedEntry;
  t["session.dropStaged"] = dropStagedEntry;
  t["nesting.setFields"] = setFieldsEntry;
  t["nesting.copyContent"] = copyContentEntry;
  t["model.checkSnapshot"] = checkSnapshotEntry;
  t["model.snapshotOf"] = snapshotOfEntry;
  t["model.maxSetsPerAdd"] = maxSetsPerAddEntry;
  t["model.requiredSetsOf"] = requiredSetsOfEntry;
  t["model.instanceRequests"] = instanceRequestsEntry;
  t["model.productionSummary"] = productionSummaryEntry;
  t["model.workgroupProgress"] = workgroupProgressEntry;
  t["model.materialReview"] = materialReviewEntry;
}

void addSessionBytesEntries(BytesEntryTable& t) {
  t["session.restoreText"] = sessionRestoreTextEntry;
  t["session.restoreChange"] = sessionRestoreChangeEntry;
  t["session.stageChange"] = stageChangeEntry;
  t["session.stageMore"] = stageMoreEntry;
}

}  // namespace sm::api
