// The machine builds on nesting, so nesting cannot see the machine's headers:
// this must not compile.
#include "sheetmetal/machine/machine_config.hpp"
