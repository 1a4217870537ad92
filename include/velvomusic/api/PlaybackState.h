#pragma once

// A host's path to the playback states, beside PlayResult.h.
#include "../player/PlaybackState.h"
