#pragma once
#include "sheetmetal/sheet/shape.hpp"
