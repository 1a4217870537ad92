#pragma once

#include <cstdint>
#include <string>

// TagItem, at global scope as the exported class takes it.
#include "../types/TagItem.inc"
