#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <velvomusic/api/MusicCallbacks.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "support/MusicGatewayFixture.h"
#include "support/TempDir.h"
#include "support/Waiter.h"
#include "support/WavWriter.h"

namespace velvo_test {

// What the host's list callables received, from whichever thread.
template <typename Item>
class ListAnswers {
 public:
  struct Answer {
    bool success;
    int code;
    int total;
    std::vector<Item> items;
  };

  std::function<void(bool, int, int, const std::vector<Item>&)> callback() {
    return [this](bool success, int code, int total, const std::vector<Item>& items) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        answers.push_back({success, code, total, items});
      }
      waiter.arrive();
    };
  }
  bool waitFor(int count, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return waiter.waitFor(count, limit);
  }
  std::vector<Answer> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return answers;
  }
  Answer only() {
    const auto received = all();
    return received.size() == 1 ? received[0] : Answer{false, 12345, -1, {}};
  }

 private:
  std::mutex mutex;  // guards answers; worker threads and the test
  std::vector<Answer> answers;
  Waiter waiter;
};

// The calls of a host callable: how many, and the thread of the last.
class CallRecord {
 public:
  void arrive() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++calls;
      thread = std::this_thread::get_id();
    }
    waiter.arrive();
  }
  bool waitFor(int count) { return waiter.waitFor(count); }
  int count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  std::thread::id lastThread() {
    std::lock_guard<std::mutex> lock(mutex);
    return thread;
  }

 private:
  std::mutex mutex;  // guards calls and thread; worker threads and the test
  int calls = 0;
  std::thread::id thread;
  Waiter waiter;
};

// The reports of one download: every progress value, then the outcome.
class DownloadReports {
 public:
  struct Outcome {
    std::int64_t id = 0;
    bool success = false;
    int code = 12345;
    std::string path;
    std::vector<int> progressBefore;  // percentages reported before it
  };

  DownloadProgressCallback progress() {
    return [this](std::int64_t, int percent) {
      std::lock_guard<std::mutex> lock(mutex);
      percents.push_back(percent);
    };
  }
  DownloadCompleteCallback complete() {
    return [this](std::int64_t id, bool success, int code, const std::string& path) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        outcomes.push_back({id, success, code, path, percents});
      }
      waiter.arrive();
    };
  }
  bool waitFor(int count, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return waiter.waitFor(count, limit);
  }
  std::vector<Outcome> all() {
    std::lock_guard<std::mutex> lock(mutex);
    return outcomes;
  }
  Outcome only() {
    const auto received = all();
    return received.size() == 1 ? received[0] : Outcome{};
  }
  std::vector<int> progressValues() {
    std::lock_guard<std::mutex> lock(mutex);
    return percents;
  }

 private:
  std::mutex mutex;  // guards percents and outcomes; worker threads and the test
  std::vector<int> percents;
  std::vector<Outcome> outcomes;
  Waiter waiter;
};

// A work directory of its own and a wrapper created in it, destroyed at
// the end (a track still playing is stopped first).
class WrapperInWorkDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    VelvoMusicWrapper::setWorkDirectory(work.slashed());
    wrapper = VelvoMusicWrapper::Create();
    music = work.path() / "music";
  }
  void TearDown() override {
    if (wrapper != nullptr) {
      wrapper->stopMusic();
      VelvoMusicWrapper::Destroy(wrapper);
    }
  }

  // A WAV tone of `seconds`, served by `gateway` as the file `name`.
  std::string servedTone(MusicGatewayFixture& gateway, const std::string& name, double seconds) {
    const auto path = work.path() / ("served-" + name);
    writeWavTone(path, seconds);
    std::string content = readFile(path);
    gateway.addFile(name, content);
    return content;
  }

  TempDir work;
  std::filesystem::path music;
  VelvoMusicWrapper* wrapper = nullptr;
};

}  // namespace velvo_test
