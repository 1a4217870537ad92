#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "../types/CallReport.inc"
