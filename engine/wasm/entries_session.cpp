// Session and nesting-model entry points. The page keeps the session's state
// (flags and undo texts); each call brings the flags and answers them again.
#include <algorithm>

#include "dxf_handles.hpp"
#include "entries.hpp"
#include "layout_handles.hpp"
#include "sheetmetal/machine/draft_record.hpp"
#include "sheetmetal/nesting/nesting_model.hpp"
#include "sheetmetal/nesting/nesting_session.hpp"

namespace sm::api {
namespace {

using namespace sm::nesting;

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
  return Json{{"answer", answer},
              {"flags", flagsJson(s.flags)},
              {"step", s.lastChanged() ? Json(s.history.back()) : Json()}};
}

Json sessionRestoreEntry(const Json& args) {
  NestingSession s(layoutByHandle(args.value("layout", Json())));
  const Json text = args.value("snapshot", Json());
  if (!text.is_string()) throw std::runtime_error(SNAPSHOT_INVALID);
  s.restore(text.get<std::string>());
  return flagsJson(s.flags);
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

// Layout fields the page sets directly, without an undo step.
Json setFieldsEntry(const Json& args) {
  NestingLayout& l = layoutByHandle(args.value("handle", Json()));
  if (args.contains("machine")) l.machine = args["machine"];
  if (args.contains("commonEdge")) l.commonEdge = args["commonEdge"] == true;
  if (args.contains("gap")) {
    const Json& g = args["gap"];
    if (!g.is_number() || !(g.get<double>() >= 0)) throw std::runtime_error("零件间距必须是非负毫米数值");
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

void addSessionEntries(EntryTable& t) {
  t["session.act"] = sessionActEntry;
  t["session.restore"] = sessionRestoreEntry;
  t["session.snapshot"] = sessionSnapshotEntry;
  t["session.draftCounts"] = draftCountsEntry;
  t["session.draftTail"] = draftTailEntry;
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

}  // namespace sm::api
