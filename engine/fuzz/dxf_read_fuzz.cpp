// libFuzzer target over the DXF reader (make fuzz-dxf).
#include <cstddef>
#include <cstdint>

#include "dxf_fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sm::fuzz::checkDxfInput(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
