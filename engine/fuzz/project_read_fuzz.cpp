// libFuzzer target over the project-file reader (make fuzz-project).
#include <cstddef>
#include <cstdint>

#include "project_fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sm::fuzz::checkProjectInput(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
