#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "InspireItem.h"
#include "MusicItem.h"
#include "ResultCodes.h"

// The host's callables, at global scope as the exported class takes them.
#include "../types/MusicCallbacks.inc"
