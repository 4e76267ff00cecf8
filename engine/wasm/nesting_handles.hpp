// The nesting layouts behind their handles, shared by the entry files that
// act on a layout.
#pragma once

#include "entries.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::api {

// The layout the arguments' `handle` names; refuses an unknown or freed handle.
nesting::NestingLayout& nestingLayoutArg(const Json& args);
// A part as the entries answer it.
Json nestingPartJson(const nesting::NestingPart& p);

}  // namespace sm::api
