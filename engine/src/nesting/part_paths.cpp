// One part's paths as the cutting-path pipeline stitches them.
#include "sheetmetal/nesting/part_paths.hpp"

#include "sheetmetal/nesting/part_dxf.hpp"
#include "sheetmetal/sheet/cutting_paths.hpp"

namespace sm::nesting {

std::vector<PartPath> partPaths(const std::vector<sheet::SheetEntity>& entities) {
  std::vector<PartPath> out;
  for (auto& p : sheet::orderedPaths(singlePartLayout(entities)))
    out.push_back({p.layer, std::move(p.segments), p.closed.value_or(false)});
  return out;
}

}  // namespace sm::nesting
