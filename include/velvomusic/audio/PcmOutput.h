#pragma once

#include <cstdint>
#include <functional>

#include "../types/PcmOutput.inc"
