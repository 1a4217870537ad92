#pragma once

#include <string>

// GatewayConfig, at global scope as the exported class takes it.
#include "../types/GatewayConfig.inc"
