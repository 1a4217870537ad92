#pragma once

// A host's path to the PCM output types, beside PlaybackState.h.
#include "../audio/PcmOutput.h"
