#pragma once

// The record lives with the service client that fills it.
#include "../service/MusicSearchParams.h"
