#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TagItem.h"

// MusicItem, at global scope as the exported class takes it.
#include "../types/MusicItem.inc"
