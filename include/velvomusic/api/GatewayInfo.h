#pragma once

#include <cstdint>
#include <string>

// GatewaySource and GatewayInfo, at global scope as the exported class
// gives them.
#include "../types/GatewayInfo.inc"
