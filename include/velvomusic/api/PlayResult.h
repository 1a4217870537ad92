#pragma once

// A host's path to the outcome, kept for hosts that include it from api/.
#include "../player/PlayResult.h"
