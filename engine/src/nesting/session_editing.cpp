// Until the layout editing operations are built into this program, the
// actions that need them refuse with a sentence instead of doing nothing.
#include "session_editing.hpp"

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::nesting::session_editing {
namespace {

[[noreturn]] void unavailable(const char* what) {
  throw sheet::GeometryError(std::string("此版本暂不支持排版编辑：") + what);
}

}  // namespace

Json rotateInPlace(NestingLayout&, const std::string&, double) { unavailable("原位旋转"); }
Json mirrorInPlace(NestingLayout&, const std::string&, const std::string&) { unavailable("原位镜像"); }
int joinCommonEdges(NestingLayout&, const std::vector<std::string>&) { unavailable("共边贴紧"); }
Json duplicateUp(NestingLayout&, const std::string&, double) { unavailable("向上复制"); }
Json optimizeForCam(NestingLayout&, double, bool) { unavailable("切割优化"); }
Json repeat(NestingLayout&, const std::string&, const Json&) { unavailable("批量复制"); }
Json split(NestingLayout&, const std::string&, const Json&) { unavailable("按直线剪切"); }

}  // namespace sm::nesting::session_editing
