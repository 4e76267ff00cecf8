// The layouts the page holds by handle, shared by the entry files that work on them.
#pragma once

#include "entries.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::api {

// The layout a handle names; refuses a handle that is unknown or freed.
nesting::NestingLayout& layoutByHandle(const Json& handle);

}  // namespace sm::api
