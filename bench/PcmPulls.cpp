// A mixer's pulls through the wrapper: 10 ms of PCM every 10 ms at
// real-time pace, for a given time, on a looping cached track. Reports the
// underruns (pulls that got fewer frames than asked once the track had
// started), the slowest pull, and the CPU the whole process spent (the
// decoder's threads included) as a share of one core.
//   velvo_bench_pcm WORKDIR ID FORMAT [SECONDS=600] [publish|both]
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace {

double threadCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s WORKDIR ID FORMAT [SECONDS=600] [publish|both]\n", argv[0]);
    return 2;
  }
  const std::int64_t id = std::atoll(argv[2]);
  const std::string format = argv[3];
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 600;
  const bool both = argc > 5 && std::string(argv[5]) == "both";

  VelvoMusicWrapper::setWorkDirectory(argv[1]);
  VelvoMusicWrapper* music = VelvoMusicWrapper::Create();
  music->setMusicOutput(both ? MusicOutput::Both : MusicOutput::Publish);
  music->setPcmFormat(PcmFormat{48000, 2});
  music->setMusicLoop(true);
  if (music->playMusic(id, format, nullptr) != PlayResult::Started) {
    std::fprintf(stderr, "track %lld (%s) does not play\n", static_cast<long long>(id), format.c_str());
    VelvoMusicWrapper::Destroy(music);
    return 1;
  }

  using Clock = std::chrono::steady_clock;
  constexpr int kFrames = 480;
  std::vector<std::int16_t> chunk(2 * kFrames);
  const int pulls = seconds * 100;
  long underruns = 0;
  long started = -1;
  double slowestUs = 0;
  // The slowest pull by this thread's own CPU time: far below the wall
  // time when a slow pull was the scheduler's doing, not the call's.
  double slowestCpuUs = 0;
  std::vector<double> durations;
  durations.reserve(static_cast<std::size_t>(pulls));
  const double cpuBefore = cpuSeconds();
  const Clock::time_point begin = Clock::now();
  Clock::time_point next = begin;
  for (int i = 0; i < pulls; ++i) {
    std::int64_t position = 0;
    const double cpuStart = threadCpuMicroseconds();
    const Clock::time_point before = Clock::now();
    const int got = music->readMusicPcm(chunk.data(), kFrames, &position);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
    slowestCpuUs = std::max(slowestCpuUs, threadCpuMicroseconds() - cpuStart);
    durations.push_back(us);
    slowestUs = std::max(slowestUs, us);
    if (started < 0 && got > 0) started = i;
    if (started >= 0 && got < kFrames) ++underruns;
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
  const double cpu = cpuSeconds() - cpuBefore;
  music->stopMusic();
  VelvoMusicWrapper::Destroy(music);
  std::sort(durations.begin(), durations.end());
  std::printf("%s, %d s of 10 ms pulls (%d pulls; first frames at pull %ld)\n", both ? "Both" : "Publish", seconds,
              pulls, started);
  std::printf("  underruns: %ld\n", underruns);
  std::printf("  pull: median %.1f us, 99.9th %.1f us, slowest %.1f us (slowest on the CPU %.1f us)\n",
              durations[durations.size() / 2], durations[durations.size() * 999 / 1000], slowestUs, slowestCpuUs);
  std::printf("  CPU: %.2f s in %.1f s = %.2f%% of one core\n", cpu, wall, 100.0 * cpu / wall);
  return 0;
}
