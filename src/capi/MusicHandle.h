#pragma once

#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/velvomusic.h>

// The C handle: one wrapper made by VelvoMusicWrapper::Create, destroyed
// with the handle. Used as the wrapper is: from one thread at a time.
struct velvo_music {
  VelvoMusicWrapper* wrapper = nullptr;
};
