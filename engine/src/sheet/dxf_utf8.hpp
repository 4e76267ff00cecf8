// Strict UTF-8 as a fatal decoder takes it.
#pragma once

#include <string_view>

namespace sm::sheet {

bool validUtf8(std::string_view bytes);

}  // namespace sm::sheet
