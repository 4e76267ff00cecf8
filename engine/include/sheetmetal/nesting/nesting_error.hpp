// Every refusal of nesting, editing and sessions: one complete user-facing sentence.
#pragma once

#include "sheetmetal/user_error.hpp"

namespace sm::nesting {

struct NestingError : UserError {
  using UserError::UserError;
};

}  // namespace sm::nesting
