// The layouts the page holds by handle, shared by the entry files that work on them.
#pragma once

#include "entries.hpp"
#include "sheetmetal/nesting/auto_nest.hpp"
#include "sheetmetal/nesting/nesting_layout.hpp"

namespace sm::api {

// The layout a handle names; refuses a handle that is unknown or freed.
nesting::NestingLayout& layoutByHandle(const Json& handle);

// Frees the undo steps taken from the layout a handle names.
void forgetUndoSteps(int layout);

// The call's report sink as a nest's progress, {placed, total, pass, passes}
// as JSON text; empty when the caller gave none.
std::function<bool(const nesting::NestProgress&)> nestProgressReport();

}  // namespace sm::api
