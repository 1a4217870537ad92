#pragma once

#include <cstdint>

// PlayResult, at global scope as the exported class gives it.
#include "../types/PlayResult.inc"
