#pragma once

// The outcome lives with the player that produces it.
#include "../player/PlayResult.h"
