#include "sheetmetal/user_error.hpp"

namespace sm {

// Defined here so the type has one home for its type information.
UserError::~UserError() = default;

}  // namespace sm
