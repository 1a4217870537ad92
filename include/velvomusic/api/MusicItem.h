#pragma once

// A host's path to the record, kept for hosts that include it from api/.
#include "../service/MusicItem.h"
