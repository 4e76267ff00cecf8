#pragma once
#include "sheet/private_part.hpp"
