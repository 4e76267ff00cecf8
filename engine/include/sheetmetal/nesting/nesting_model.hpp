// Component snapshots and the sets they become on a layout: the checks of a
// stored snapshot, the part requests of one add, and which sets are complete,
// waiting in the tray or incomplete. Snapshots are plain JSON records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

inline constexpr int MAX_PIECES_PER_ADD = 500;
inline constexpr int MAX_SETS_PER_ADD = 50;
inline constexpr int MAX_PLANNED_SETS = 9999;

// The snapshot with its pieces normalised; `parameters` is only checked to be
// a plain object (the page keeps its own copy, in its key order).
Json checkedSnapshot(const Json& snapshot);
// A workgroup item's snapshot, checked.
Json snapshotOf(const Json& item);
int piecesPerSet(const Json& snapshot);
int maxSetsPerAdd(const Json& item);
std::optional<int> requiredSetsOf(const Json& item);

struct PartRequest {
  std::string dxf, label, material;
  std::optional<double> thickness;
  Json source;  // PartSource
};

// One request per piece copy of `quantity` sets; `instanceIds` names each set
// (the page makes them, one per set).
std::vector<PartRequest> instanceRequests(const Json& snapshot, const Json& quantity,
                                          const std::string& groupId,
                                          const std::vector<std::string>& instanceIds);
// True when `quantity` is a whole number of sets one add may take.
bool validSetQuantity(const Json& quantity);

// What the set readers need of a layout, so they also read plain layout data.
struct SetPart {
  std::string id;
  Json source;
  std::string material;
  std::optional<double> thickness;
};
struct LayoutSets {
  std::vector<Json> instances;
  std::vector<SetPart> sheet, tray;
};
LayoutSets layoutSets(const NestingLayout& layout);
LayoutSets layoutSets(const Json& layout);  // {parts, tray, componentInstances}

struct SetCounts {
  int complete = 0, waiting = 0, incomplete = 0;
};
struct WorkgroupProgress {
  std::optional<int> planned;
  int added = 0;
  SetCounts counts;
  std::optional<int> remaining;
};
struct MaterialReview {
  std::vector<std::string> mismatch, unknown;
};

SetCounts productionSummary(const LayoutSets& layout);
WorkgroupProgress workgroupProgress(const LayoutSets& layout, const std::string& groupId, const Json& item);
MaterialReview manufacturingMaterialReview(const LayoutSets& layout, const Json& machine);

inline constexpr const char* NO_PIECES = "构件缺少下料图形";
inline constexpr const char* PIECE_INVALID = "构件下料片编号或图形无效";
inline constexpr const char* PER_COMPONENT_INVALID = "每套下料片数量无效";
inline constexpr const char* SNAPSHOT_IDENTITY = "构件快照身份不完整";
inline constexpr const char* INPUT_UNIT_INVALID = "构件输入单位无效";
inline constexpr const char* THICKNESS_INVALID = "板厚无效";
inline constexpr const char* PARAMETERS_INVALID = "构件参数无效";
inline constexpr const char* ITEM_INVALID = "工作组构件无效";
inline constexpr const char* SNAPSHOT_FORMAT = "不支持的构件快照格式";
inline constexpr const char* QUANTITY_INVALID = "每次添加数量须为 1 至 50 套";
inline constexpr const char* TOO_MANY_PIECES = "本次下料片超过 500 件，请分批添加";
inline constexpr const char* PLANNED_SETS_INVALID = "计划生产套数须为 1 至 9999";

}  // namespace sm::nesting
