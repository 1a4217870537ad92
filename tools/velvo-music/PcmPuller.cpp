/*
 * Runs a paced reader thread and can record what it reads as a WAV file. start() writes a header
 * with a data size of zero, run() appends samples until `stopping` is set, and finish() joins the
 * thread before rewriting the header with the real size. `file` and `writeFailed` need no lock
 * because start() touches them before the thread exists and finish() after it has ended; the
 * counters are atomic since they can be read meanwhile.
 */
#include "PcmPuller.h"

#include <chrono>
#include <vector>

namespace velvo_cli {
namespace {

void put16(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}
void put32(unsigned char* at, std::uint32_t value) {
  put16(at, value & 0xFFFF);
  put16(at + 2, value >> 16);
}

// The 44 bytes of a 16-bit PCM WAV header for `dataBytes` of samples.
std::vector<unsigned char> wavHeader(const PcmFormat& format, std::uint32_t dataBytes) {
  std::vector<unsigned char> header(44);
  const auto channels = static_cast<std::uint32_t>(format.channels);
  const auto rate = static_cast<std::uint32_t>(format.sampleRate);
  std::copy_n("RIFF", 4, header.begin());
  // Counts what follows the first 8 bytes: 44 - 8 = 36 header bytes plus the samples.
  put32(&header[4], 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, header.begin() + 8);
  put32(&header[16], 16);
  put16(&header[20], 1);
  put16(&header[22], channels);
  put32(&header[24], rate);
  // Bytes per second at 2 bytes a sample: 48000 Hz with 2 channels gives 192000.
  put32(&header[28], rate * channels * 2);
  put16(&header[32], channels * 2);
  put16(&header[34], 16);
  std::copy_n("data", 4, header.begin() + 36);
  put32(&header[40], dataBytes);
  return header;
}

}  // namespace

bool PcmPuller::start(VelvoMusicWrapper& music, const PcmFormat& format, const std::string& path,
                      std::string& error) {
  pcmFormat = format;
  if (!path.empty()) {
    file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      error = "cannot write " + path;
      return false;
    }
    const std::vector<unsigned char> header = wavHeader(format, 0);
    writeFailed = std::fwrite(header.data(), 1, header.size(), file) != header.size();
  }
  // The thread keeps a reference to `music`, which must stay alive until finish() has joined it.
  worker = std::thread([this, &music] { run(music); });
  return true;
}

void PcmPuller::run(VelvoMusicWrapper& music) {
  using Clock = std::chrono::steady_clock;
  const int chunkFrames = pcmFormat.sampleRate / 100;
  std::vector<std::int16_t> chunk(static_cast<std::size_t>(chunkFrames) * pcmFormat.channels);
  Clock::time_point next = Clock::now();
  while (!stopping.load()) {
    std::int64_t position = 0;
    const int frames = music.readMusicPcm(chunk.data(), chunkFrames, &position);
    if (frames < chunkFrames) shorts.fetch_add(1);
    if (frames > 0) {
      pulled.fetch_add(frames);
      const std::size_t samples = static_cast<std::size_t>(frames) * pcmFormat.channels;
      // After a failed write, pulling goes on without the file, so the track keeps moving.
      if (file != nullptr && !writeFailed) {
        // Little-endian samples, as the WAV format stores them.
        std::vector<unsigned char> bytes(samples * 2);
        for (std::size_t i = 0; i < samples; ++i) put16(&bytes[2 * i], static_cast<std::uint16_t>(chunk[i]));
        writeFailed = std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size();
      }
    }
    // Advancing a fixed schedule keeps the time spent reading and writing from adding up; a late
    // round is followed by a shorter sleep or none.
    next += std::chrono::milliseconds(10);
    std::this_thread::sleep_until(next);
  }
}

bool PcmPuller::finish() {
  stopping.store(true);
  if (worker.joinable()) worker.join();
  if (file == nullptr) return true;
  const auto dataBytes = static_cast<std::uint32_t>(pulled.load() * pcmFormat.channels * 2);
  const std::vector<unsigned char> header = wavHeader(pcmFormat, dataBytes);
  bool whole = !writeFailed && std::fseek(file, 0, SEEK_SET) == 0 &&
               std::fwrite(header.data(), 1, header.size(), file) == header.size();
  // fclose stands first so that it runs even when `whole` is already false.
  whole = std::fclose(file) == 0 && whole;
  file = nullptr;
  return whole;
}

// Destroying a joinable std::thread would terminate the process. After an earlier finish() there
// is no thread or file left to handle.
PcmPuller::~PcmPuller() { finish(); }

}  // namespace velvo_cli
