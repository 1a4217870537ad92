// How exactly the player lands a seek, and how long a loop's restart holds
// the position still, through the wrapper as a host calls it. A plain
// program: it reads positions against the wall clock.
//   velvo_bench_playback WORKDIR   (WORKDIR/music/2.wav and 3.mp3, 3 s each:
//                                   scripts/bench-playback.sh makes them)
#include <velvomusic/api/VelvoMusicWrapper.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Track {
  std::int64_t id;
  const char* format;
};

// The position read 200 ms after each seek of a playing track, against the
// target plus 200 ms.
void seekAccuracy(VelvoMusicWrapper& music, const Track& track) {
  int worst = 0;
  double sum = 0;
  int count = 0;
  for (int target : {300, 800, 1200, 1500, 2000}) {
    if (music.playMusic(track.id, track.format, nullptr) != PlayResult::Started) {
      std::printf("%s: the device refused the track\n", track.format);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool moved = music.seekMusic(target);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int off = music.musicPosition() - (target + 200);
    music.stopMusic();
    if (!moved) {
      std::printf("%s: seek to %d refused\n", track.format, target);
      return;
    }
    std::printf("%s: seek to %4d ms, 200 ms later %+d ms off\n", track.format, target, off);
    if (std::abs(off) > std::abs(worst)) worst = off;
    sum += std::abs(off);
    ++count;
  }
  std::printf("%s: seek accuracy: mean %.1f ms, worst %+d ms (%d seeks)\n", track.format, sum / count,
              worst, count);
}

// Plays the last 300 ms looping and polls the position every half
// millisecond across the restart: the longest wall time it stood still,
// beyond the time it moved meanwhile.
void loopStall(VelvoMusicWrapper& music, const Track& track) {
  music.setMusicLoop(true);
  if (music.playMusic(track.id, track.format, nullptr) != PlayResult::Started) return;
  const int length = music.musicLength();
  music.seekMusic(length - 300);
  const auto start = Clock::now();
  int last = -1;
  double moved = 0;
  double worst = 0;
  bool wrapped = false;
  while (!wrapped && Clock::now() - start < std::chrono::milliseconds(1500)) {
    const int position = music.musicPosition();
    const double now = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (last >= 0 && position != last) {
      wrapped = position < last;
      const double advance = wrapped ? position + (length - last) : position - last;
      if (now - moved - advance > worst) worst = now - moved - advance;
      moved = now;
    } else if (last < 0) {
      moved = now;
    }
    last = position;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  music.stopMusic();
  music.setMusicLoop(false);
  std::printf("%s: loop restart: %s, position still for at most %.1f ms\n", track.format,
              wrapped ? "wrapped" : "did not wrap", worst);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velvo_bench_playback WORKDIR\n");
    return 2;
  }
  VelvoMusicWrapper::setWorkDirectory(argv[1]);
  VelvoMusicWrapper* music = VelvoMusicWrapper::Create();
  for (const Track& track : {Track{2, "wav"}, Track{3, "mp3"}}) {
    seekAccuracy(*music, track);
    for (int run = 0; run < 3; ++run) loopStall(*music, track);
  }
  VelvoMusicWrapper::Destroy(music);
  return 0;
}
