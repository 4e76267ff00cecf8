// The one kind of failure a user is meant to read. Its text is a complete
// sentence in the user's language, shown as it is; every area's refusals
// derive from it. Anything else thrown inside the engine is a fault of ours:
// the boundary answers it with one generic sentence and logs its cause.
#pragma once

#include <stdexcept>

namespace sm {

struct UserError : std::runtime_error {
  using std::runtime_error::runtime_error;
  ~UserError() override;
};

}  // namespace sm
