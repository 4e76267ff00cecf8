// The job of one stock sheet: the parts on it, the parts waiting in the tray,
// the sets it was filled with, machine settings, gap and manual cut order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/geometry/clipper_adapter.hpp"
#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting {

using Json = nlohmann::json;
using EntityList = std::shared_ptr<const std::vector<sheet::SheetEntity>>;

inline constexpr size_t MAX_CUT_ORDER = 2000;

// A part of more points than this (a whole drawing brought in as one part)
// is made and read apart: its outline alone costs a long task.
inline constexpr size_t HUGE_PART_POINTS = 20000;
bool hugeEntities(const EntityList& entities);

struct NestingPart {
  std::string id;
  std::string unit = "mm";
  EntityList entities;  // own coordinates; replaced, never edited, when the geometry changes
  sheet::PartTransform transform;
  std::optional<std::string> label, material;
  std::optional<double> thickness;
  Json source;  // PartSource record, or null for a loose part
};

// One part's outline on the grid, in its own coordinates.
struct PackItem {
  std::string part;
  geometry::GridPaths polys;  // one per closed CUT contour
  double area = 0;            // mm²
  bool approx = false;        // no closed CUT contour: the box stands in
  geometry::GridBox box;
  double overhang = 0;  // mm: how far the true CUT arcs reach past the sampled box
  bool curved = false;  // some CUT contour has arcs, so its polygon lies inside the true outline
};

class NestingLayout {
 public:
  explicit NestingLayout(sheet::Stock stock = {});

  sheet::Stock stock;
  std::vector<NestingPart> parts;
  std::vector<NestingPart> tray;
  std::vector<Json> componentInstances;
  Json machine;  // machine settings, or null
  bool commonEdge = false;
  double gap = 0;
  std::optional<std::vector<std::string>> cutOrder;

  NestingPart* part(const std::string& id);
  const NestingPart* part(const std::string& id) const;
  std::vector<sheet::PlacedPart> placed() const;
  // One part as placed() answers it.
  static sheet::PlacedPart placedOf(const NestingPart& part);
  sheet::PartLayout partLayout() const;

  // Appends a part at identity placement; without an id the smallest free "part-" + n.
  NestingPart& addEntities(std::vector<sheet::SheetEntity> entities, std::optional<std::string> id = {});
  NestingPart& apply(const std::string& id, const Json& patch);
  NestingPart& apply(const std::string& id, const sheet::PartTransform& t);
  NestingPart& move(const std::string& id, double dx, double dy);
  NestingPart& rotate(const std::string& id, double angle);
  NestingPart& mirror(const std::string& id, const std::string& axis);
  void remove(const std::string& id);
  void setCutOrder(const Json& order);

  // Smallest "part-" + n on neither the sheet nor the tray nor in `taken`.
  std::string freePartId(const std::vector<std::string>& taken = {}) const;

  // Outlines of the sheet parts, cached per entity list.
  const std::vector<PackItem>& packItems() const;
  // Sheet part i's area on the sheet as `compute` answers it, kept while the
  // part's outline, its pose and the sheet stay the same: after a move only
  // the moved part is measured again.
  double areaOnSheet(size_t i, const std::function<double()>& compute) const;
  // Whether areaOnSheet(i, ...) would answer without computing.
  bool areaKept(size_t i) const;
  // Makes the outlines of up to `count` sheet parts packItems() lacks, so a
  // caller can spread that work over several calls; answers how many parts
  // still lack one. Huge parts are left to the first check that needs them:
  // one of them is a long task whenever it is made.
  size_t warmItems(size_t count) const;
  // Sheet parts that are huge and have no outline yet.
  std::vector<size_t> hugeWithoutOutline() const;
  // Sheet part i's outline made elsewhere (by an engine holding the same
  // entities), kept as if made here; a part that has one keeps its own.
  void takeItem(size_t i, PackItem item) const;
  // The box of sheet part i's outline placed as t says, as gridBox of
  // placePolys answers it; what it needs of the outline is kept per turn,
  // so a drag (one turn, many translations) reads the outline once.
  geometry::GridBox placedBox(size_t i, const sheet::PartTransform& t) const;

 private:
  struct CachedArea {
    EntityList entities;
    sheet::PartTransform pose;
    sheet::Stock stock;
    double area = 0;
  };
  mutable std::vector<CachedArea> areas_;
  struct CachedItem {
    EntityList entities;  // held, so a freed list's address never matches a new one
    PackItem item;
  };
  mutable std::vector<CachedItem> cache_;
  mutable std::vector<PackItem> items_;
  struct KeptReach {
    EntityList entities;
    double angle = 0;
    bool mirrorX = false, mirrorY = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool empty = true;
  };
  mutable std::optional<KeptReach> reach_;
};

// Messages shared by the layout operations.
inline constexpr const char* PART_ID_TAKEN = "零件编号为空或重复";
inline constexpr const char* PART_ID_NOT_TEXT = "零件编号含有无效字符（不成对的代理项）";
inline constexpr const char* PART_MISSING = "零件不存在：";
inline constexpr const char* TRANSFORM_NOT_FINITE = "变换参数必须为有限数字";
inline constexpr const char* MIRROR_NOT_BOOLEAN = "镜像参数必须为布尔值";
inline constexpr const char* MIRROR_AXIS = "镜像轴必须为 x 或 y";
inline constexpr const char* CUT_ORDER_IDS = "切割顺序必须是零件编号列表";

}  // namespace sm::nesting
