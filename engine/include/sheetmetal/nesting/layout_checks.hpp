// The checks that guard a layout: may a part lie here, which cut paths
// overlap, and is the whole layout safe to cut. None of them changes it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

struct PlacementCheck {
  bool ok = true;
  std::string reason;
  std::string blocker;  // the id the reason names, when another part blocks
};

struct PlacementQuery {
  std::optional<double> gap;  // default: the layout's gap
  std::optional<double> angle;
};

PlacementCheck canPlace(const NestingLayout& layout, const std::string& id, double dx, double dy,
                        const PlacementQuery& query = {});

struct OverlapEntry {
  std::string partA, partB;
  double area = 0;
  bool open = false;  // an open cut crossing another part
  double length = 0;  // open cuts only
};

std::vector<OverlapEntry> overlapReport(const std::vector<sheet::CutPath>& paths,
                                        bool allowSharedEdges = false);

struct CutLayoutConfig {
  bool commonEdge = false;
  Json raw;  // the whole config, for the path ordering
};

// Refuses with one sentence naming the parts concerned.
void validateCutLayout(const NestingLayout& layout, const CutLayoutConfig& config);

// The placed parts' cutting paths; each path carries its part id.
std::vector<sheet::CutPath> layoutCutPaths(const NestingLayout& layout);

inline constexpr const char* POSITION_NOT_FINITE = "位置必须是有限数字";
inline constexpr const char* ANGLE_NOT_FINITE = "角度必须为有限数字";
inline constexpr const char* DUPLICATE_EDGE = "同组存在重复切割边：";
inline constexpr const char* OPEN_CUT_TOO_COMPLEX = "开切割线过于复杂";
inline constexpr const char* OPEN_CUT_OUT_OF_RANGE = "开切割线坐标超出有效范围";
inline constexpr const char* SHEET_INVALID = "板材尺寸无效，请填写有效的宽和高";
inline constexpr const char* LINE_PIECES_OPEN = "LINE 多零件轮廓未闭合，无法安全共边；请补齐分缝线或分别导入";
inline constexpr const char* OPEN_CUT_CROSSES = "开切割线穿过其他零件：";
inline constexpr const char* PARTS_OVERLAP = "零件实体重叠：";
inline constexpr const char* PATHS_BEYOND_SHEET = "切割路径超出板界，请移动零件或增大板材";

}  // namespace sm::nesting
