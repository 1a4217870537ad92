#pragma once

#include <string>

// GatewayFileResult, at global scope as the exported class gives it.
#include "../types/GatewayFileResult.inc"
