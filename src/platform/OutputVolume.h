#pragma once

namespace velvo_platform {

// The volume of this process's sound output, 0 to 100 percent: for a
// playback device without a volume command of its own (waveaudio). It
// scales every sound the process plays, the other devices' included.
//
// Windows: the process's wave output volume (waveOutSetVolume, which since
// Windows Vista sets the volume of the process's audio session; both
// channels alike). Elsewhere: a factor over every device of ours, applied
// at once to the open ones. Safe from any thread; never throws.
// True when the system took it; a value outside 0 to 100 is clamped.
bool setOutputVolume(int percent);

// The volume last set by setOutputVolume; 100 before any.
int outputVolume();

}  // namespace velvo_platform
