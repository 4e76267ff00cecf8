#pragma once
#include "sheetmetal/machine/settings.hpp"
