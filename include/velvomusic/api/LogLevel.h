#pragma once

#include <functional>

#include "../types/LogLevel.inc"
