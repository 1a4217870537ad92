#include "platform/OutputVolume.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>

namespace velvo_platform {
namespace {

std::atomic<int> processVolume{100};

}  // namespace

bool setOutputVolume(int percent) {
  const int clamped = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  // Low word the left channel, high word the right, 0xFFFF full volume.
  const DWORD channel = static_cast<DWORD>(clamped) * 0xFFFFu / 100u;
  // Device 0 as an identifier: the process's session volume since Vista.
  const MMRESULT result = ::waveOutSetVolume(nullptr, channel | (channel << 16));
  if (result != MMSYSERR_NOERROR) return false;
  processVolume = clamped;
  return true;
}

int outputVolume() { return processVolume.load(); }

}  // namespace velvo_platform
