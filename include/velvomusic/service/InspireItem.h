#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TagItem.h"

// InspireItem, at global scope as the exported class takes it.
#include "../types/InspireItem.inc"
