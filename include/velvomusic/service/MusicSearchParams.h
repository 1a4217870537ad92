#pragma once

#include <string>

// MusicSearchParams, at global scope as the exported class takes it.
#include "../types/MusicSearchParams.inc"
