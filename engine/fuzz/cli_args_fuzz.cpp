// libFuzzer target over the command line's argument reading (make fuzz-project).
#include <cstddef>
#include <cstdint>

#include "cli_fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sm::fuzz::checkCommandLine(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
