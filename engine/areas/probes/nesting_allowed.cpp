// Nesting builds on the sheet's geometry: this compiles.
#include "sheetmetal/sheet/geometry_core.hpp"
