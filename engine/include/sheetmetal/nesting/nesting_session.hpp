// The only way the workspace changes the layout in work: named actions run
// all-or-nothing, each change that alters anything remembered as one undo
// step (the newest 50 kept). Autosave belongs to the page; an action only
// tells whether it took a step.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"
#include "sheetmetal/sheet/dxf_reader.hpp"

namespace sm::nesting {

inline constexpr size_t MAX_UNDO_STEPS = 50;
inline constexpr double SWEEP_SLACK = 0.001;  // mm a part may pass the sheet edge

struct SessionFlags {
  std::vector<std::string> sourceTags;  // a set, kept in the order the tags came
  bool projectImported = false;
  bool autoRan = false;
};

// {sourceTags, projectImported, autoRan}; repeated or non-text tags are dropped.
SessionFlags flagsFromJson(const Json& j);
Json flagsJson(const SessionFlags& f);

// Everything an undo step brings back, held as values (entity lists shared).
struct LayoutContent {
  std::vector<NestingPart> parts, tray;
  std::vector<Json> componentInstances;
  sheet::Stock stock;
  Json machine;
  bool commonEdge = false;
  double gap = 0;
  std::optional<std::vector<std::string>> cutOrder;
};

// A layout's settings beside its parts ({componentInstances, stock, machine,
// commonEdge, gap, cutOrder}), as the session's texts and the view write them.
template <class Layout>
Json layoutSettingsJson(const Layout& l) {
  return Json{{"componentInstances", l.componentInstances},
              {"stock", {{"width", l.stock.width}, {"height", l.stock.height}}},
              {"machine", l.machine},
              {"commonEdge", l.commonEdge},
              {"gap", l.gap},
              {"cutOrder", l.cutOrder ? Json(*l.cutOrder) : Json()}};
}

LayoutContent contentOf(const NestingLayout& layout);
void putContent(NestingLayout& layout, LayoutContent content);

// One undo step: the layout and flags as they were, entity lists shared with
// the live layout, so a step costs the part records, not their geometry.
struct UndoStep {
  LayoutContent content;
  SessionFlags flags;
};

// Whether two parts would write the same snapshot text.
bool samePart(const NestingPart& a, const NestingPart& b);
// A part as the snapshot text writes it (or without "entities").
Json snapshotPartJson(const NestingPart& part, bool withEntities = true);

// Whether the layout and flags equal a step's: what a snapshot text of each
// would tell apart (a minus zero equals zero).
bool sameAsStep(const NestingLayout& layout, const SessionFlags& flags, const UndoStep& step);

// import-project names its layout by a value the caller resolves (the page
// passes a handle); nothing found is refused as invalid project data.
using LayoutResolver = std::function<const NestingLayout*(const Json& ref)>;

// add-dxf may name a drawing already read (the page passes its handle) instead
// of carrying the text; nothing found is refused.
using DrawingResolver = std::function<const sheet::DxfDocument*(const Json& ref)>;
inline constexpr const char* UNKNOWN_DRAWING = "DXF 图纸不存在或已释放";

class NestingSession {
 public:
  explicit NestingSession(NestingLayout& layout, SessionFlags flags = {});

  NestingLayout& layout;
  SessionFlags flags;
  std::deque<UndoStep> history;  // oldest first
  // Heard by every nest the session runs, unless the nest has its own.
  std::function<bool(const NestProgress&)> progress;
  // Resolves the drawings actions name; none when the caller holds none.
  DrawingResolver drawings;

  // Runs one named action (see session_actions.cpp); refusals throw their sentence.
  Json act(const std::string& type, const Json& args, const LayoutResolver& resolve = {});
  // Runs `change` all-or-nothing; true when it altered something and took a step.
  bool transact(const std::function<void()>& change);
  bool undo();

  std::string snapshot() const;
  void restore(const std::string& snapshotText);
  void restore(UndoStep step);
  void pushHistory(UndoStep step);
  int sweepOutside();
  NestResult autoNestIntoTray(const NestOptions& options);
  // The newest nest run into the tray that was not stopped: which lane won
  // and its rank, for callers that run lanes in separate sessions.
  std::optional<NestResult> lastNest;

  // Whether the newest act or undo changed anything (the page then autosaves).
  bool lastChanged() const { return lastChanged_; }

 private:
  bool lastChanged_ = false;
};

// The JSON text of an undo snapshot; minus zero writes as zero, so a change
// that only flips a zero's sign alters nothing.
std::string snapshotText(const NestingLayout& layout, const SessionFlags& flags);
// The snapshot's settings and flags without "parts" and "tray".
std::string snapshotHeadText(const NestingLayout& layout, const SessionFlags& flags);
// Brings back layout and flags from a snapshot text.
void restoreSnapshot(NestingLayout& layout, SessionFlags& flags, const std::string& text);
// The entity list a snapshot's part without "entities" brings by other means
// (null: the part of its id in the layout restored into has them).
using GeometryOf = std::function<EntityList(const Json& part)>;
// The same from a snapshot already read; all or nothing.
void restoreSnapshot(NestingLayout& layout, SessionFlags& flags, const Json& snapshot,
                     const GeometryOf& geometryOf = {});
// The snapshot text of a step, as snapshotText wrote it when the step was taken.
std::string stepText(const UndoStep& step);
// The snapshot text of the layout less the geometry it shares with `before`:
// a part whose entity list is that of the part of its id there comes without
// "entities", and restoreSnapshot takes them from the layout it restores into.
std::string changeText(const NestingLayout& layout, const SessionFlags& flags, const UndoStep& before);

inline constexpr const char* SNAPSHOT_INVALID = "撤销记录已损坏";

}  // namespace sm::nesting
