// What reading one DXF may hold besides its text: a limit in proportion to the
// file, checked before each allocation it covers, so that a file of many tiny
// records is refused with a sentence instead of exhausting memory.
#pragma once

#include <cstddef>
#include <string>

#include "sheetmetal/sheet/geometry_core.hpp"

namespace sm::sheet::dxf {

inline constexpr const char* TOO_MANY_RECORDS = "DXF 实体过多，读取所需内存超出上限；请拆分图纸后再导入";

class DxfBudget {
 public:
  // Three times the text and 24 MB: with the text, a copy of it and the
  // answer, a read stays within eight times the file and 64 MB.
  explicit DxfBudget(size_t textBytes) : left_(3 * textBytes + (24u << 20)) {}

  void charge(size_t bytes) {
    if (bytes > left_) throw GeometryError(TOO_MANY_RECORDS);
    left_ -= bytes;
  }

 private:
  size_t left_;
};

// Heap bytes a string holds beyond its own size, with the allocator's share.
inline size_t heapBytes(const std::string& s) {
  constexpr size_t INLINE_CAPACITY = 15, ALLOCATOR_SHARE = 16;
  return s.capacity() > INLINE_CAPACITY ? s.capacity() + 1 + ALLOCATOR_SHARE : 0;
}

}  // namespace sm::sheet::dxf
