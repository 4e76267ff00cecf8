// Every refusal of the work-sheet documents: one complete user-facing sentence.
#pragma once

#include "sheetmetal/user_error.hpp"

namespace sm::documents {

struct DocumentError : UserError {
  using UserError::UserError;
};

}  // namespace sm::documents
