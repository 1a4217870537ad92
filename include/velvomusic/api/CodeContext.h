#pragma once

#include "../types/CodeContext.inc"
