// The operator's edits of a layout besides automatic nesting: turning and
// mirroring in place, snapping on common edges, copies, closing open
// contours, the optimisation before output, arrays, cutting a part in two,
// and the list of shared edges. Each completes or throws one user-facing
// sentence; a failing edit may leave partial changes, so callers that need
// all-or-nothing run it on a copy of the layout (the session does).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/layout_checks.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::nesting {

// ---- in place: about the centre of the placed part's box ------------------------------
NestingPart& applyInPlace(NestingLayout& layout, const std::string& id, const Json& patch);
NestingPart& rotateInPlace(NestingLayout& layout, const std::string& id, double angle);
NestingPart& mirrorInPlace(NestingLayout& layout, const std::string& id, const std::string& axis);
// The pose rotateInPlace would give, without changing the layout.
sheet::PartTransform turnedInPlace(const NestingLayout& layout, const std::string& id, double angle);
struct TurnCheck {
  sheet::PartTransform pose;
  PlacementCheck check;
};
// Whether the part may stand at the pose rotateInPlace would give it.
TurnCheck canTurn(const NestingLayout& layout, const std::string& id, double angle, std::optional<double> gap);

// ---- snapping picked parts together on straight CUT edges -----------------------------
// Answers the number of parts joined (the first counts).
int joinCommonEdges(NestingLayout& layout, const std::vector<std::string>& ids);

// ---- copying a part upward ------------------------------------------------------------
struct CopyResult {
  std::string partId;
  bool placed = false;  // false: in the tray
  std::optional<std::string> reason;
};
struct DuplicateOptions {
  std::optional<double> gap;  // default: the layout's gap
};
CopyResult duplicateUp(NestingLayout& layout, const std::string& id, const DuplicateOptions& options = {});

// ---- closing contours a drawing left open by a small gap -------------------------------
struct OpenPath {
  std::string partId;
  double gap = 0;  // mm between the path's ends
};
struct CloseResult {
  int closed = 0;
  std::vector<OpenPath> remaining;
};
CloseResult closeOpenContours(NestingLayout& layout, double tolerance = 1);

// ---- one-click optimisation before device output ---------------------------------------
struct OptimizeOptions {
  double tolerance = 1;
  bool enableCommonEdge = true;
};
struct OptimizeReport {
  int closed = 0;
  std::vector<OpenPath> remainingOpen;
  bool commonEdge = false;
  int sharedEdges = 0;
  std::vector<std::string> overlapping;
  std::optional<std::string> overlapCheckError;
};
OptimizeReport optimizeForCam(NestingLayout& layout, const OptimizeOptions& options = {});

// ---- arrays of copies -----------------------------------------------------------------
struct RepeatOptions {
  double count = 0;  // integer 1..100 (a double so a fraction is refused, not truncated)
  double columns = 1;
  double stepX = 0, stepY = 0;
};
// `newInstanceId` makes the component instance id of a copied single-piece
// set (ids are random and made by the page); copies of one piece of a
// multi-piece set become loose parts instead.
std::vector<NestingPart> repeat(NestingLayout& layout, const std::string& id, const RepeatOptions& options,
                                const std::function<std::string()>& newInstanceId);

// ---- cutting a part in two ------------------------------------------------------------
struct CutLine {
  double x = 0, y = 0, angle = 0;  // a point of the line (mm) and its direction (degrees)
};
struct SplitSides {
  std::vector<sheet::SheetEntity> a, b;  // a: left of the line's direction
};
SplitSides splitGeometry(const std::vector<sheet::SheetEntity>& entities, const CutLine& line);
// The two halves, which take the part's place in the sheet list.
std::vector<NestingPart> split(NestingLayout& layout, const std::string& id, const CutLine& line);

// ---- edges parts share ----------------------------------------------------------------
struct SharedEdge {
  std::string a, b;
  sheet::Point edgeStart, edgeEnd;
  sheet::PathSegment segment;  // the shared piece of part a's segment
};
std::vector<SharedEdge> commonEdges(const NestingLayout& layout, double tolerance = 1e-6);

// ---- whole-set strips wider than the sheet ---------------------------------------------
struct SplitSetsOptions {
  std::optional<double> gap;  // default: the layout's gap
  std::optional<std::vector<double>> rotations;
};
struct SplitSetsReport {
  int splits = 0, ranges = 0;
  std::vector<OversizePage> oversize;
  bool touching = false;
  bool shelf = false;
};
SplitSetsReport splitSetsToStock(NestingLayout& layout, const SplitSetsOptions& options = {});

// ---- messages -------------------------------------------------------------------------
inline constexpr const char* JOIN_TOO_FEW = "共边贴紧至少需要两个零件";
inline constexpr const char* COPY_NO_PART = "请先点选要复制的下料片";
inline constexpr const char* COPY_LIMIT = "板上和待放组件已有 500 件，不能再复制";
inline constexpr const char* NO_ROOM_ABOVE = "板材上方空间不足";
inline constexpr const char* NO_FIT_ABOVE = "上方放不下";
inline constexpr const char* CLOSE_TOLERANCE = "封闭容差必须为非负毫米数值";
inline constexpr const char* REPEAT_NO_PART = "请先选择要批量制造的零件组";
inline constexpr const char* REPEAT_COUNT = "新增数量必须为1至100的整数";
inline constexpr const char* REPEAT_COLUMNS = "每行列数必须为1至总数量的整数";
inline constexpr const char* REPEAT_STEP = "批量步距必须为有限毫米数值";
inline constexpr const char* REPEAT_ZERO_STEP = "有多个零件的方向上，步距不能为零";
inline constexpr const char* REPEAT_POSITION = "批量位置超出有效数值范围";
inline constexpr const char* CUT_LINE_INVALID = "剪切线位置与角度必须为有限数字";
inline constexpr const char* CUT_LINE_TANGENT = "剪切线与圆弧相切，请避开切点";
inline constexpr const char* CUT_LINE_MISSES = "剪切线未穿过零件，请调整位置或角度";
inline constexpr const char* HALVES_OVERLAP = "剪切后轮廓重叠，请调整剪切线";

inline constexpr int MAX_LAYOUT_PARTS = 500;

}  // namespace sm::nesting
