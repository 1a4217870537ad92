#pragma once

#include <cstdint>
#include <string>

// CachedMusic, at global scope as the exported class gives it.
#include "../types/CachedMusic.inc"
