// Cancelling downloads, and hosts that wait inside a download's callables,
// end to end through VelvoMusicWrapper::Create against one local gateway
// for the whole program (its address goes into the environment before the
// first request; the key pair comes from CTest) and a file server of each
// test's own that sends slowly or falls silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "WrapperServiceSupport.h"
#include "support/Eventually.h"
#include "support/LocalHttpServer.h"
#include "support/Latch.h"
#include "support/MusicGatewayFixture.h"
#include "support/ProgramGateway.h"
#include "support/TempDir.h"
#include "support/Waiter.h"
#include "support/WavWriter.h"

namespace {

using namespace std::chrono_literals;
using velvo_test::DownloadReports;
using velvo_test::MusicGatewayFixture;
using velvo_test::TempDir;

const char kDownloadPath[] = "/music/api/resMusic/download";

MusicGatewayFixture* gateway = nullptr;

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));

// Serves GET /<name> with a content length, in 4 KiB pieces: `Paced` waits
// 100 ms after each piece, `Silent` sends half the bytes and then nothing
// until the server goes. Counts the fetches of each name.
class SlowFiles {
 public:
  enum class Pace { Paced, Silent };

  SlowFiles(std::string content, Pace pace) : content(std::move(content)), pace(pace) {
    http.server().Get(R"(/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++fetched[request.matches[1]];
      }
      response.set_content_provider(
          this->content.size(), "audio/wav",
          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (this->pace == Pace::Silent && offset >= this->content.size() / 2) {
              http.pause(60s);
              return false;
            }
            const std::size_t piece = std::min<std::size_t>(4096, this->content.size() - offset);
            if (!sink.write(this->content.data() + offset, piece)) return false;
            if (this->pace == Pace::Paced) http.pause(100ms);
            return true;
          });
    });
    http.start();
  }

  std::string url(const std::string& name) const { return http.url("/" + name); }
  int fetches(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    return fetched[name];
  }

 private:
  const std::string content;
  const Pace pace;
  std::mutex mutex;  // guards fetched; the server's threads and the test
  std::map<std::string, int> fetched;
  velvo_test::LocalHttpServer http;  // last: stopped before what it reads goes
};


class WrapperCancel : public velvo_test::WrapperInWorkDirectory {
 protected:
  void TearDown() override {
    gateway->setResponder(kDownloadPath, nullptr);
    WrapperInWorkDirectory::TearDown();
  }

  // The download endpoint answers with `url` for every track.
  static void answerDownloadsWith(const std::string& url) {
    gateway->setResponder(kDownloadPath, [url](const std::string&) {
      return MusicGatewayFixture::Answer{
          200, R"({"code":200,"data":{"downloadId":1,"downloadUrl":")" + url + R"("}})", 0ms};
    });
  }

  std::string servedTone(const std::string& name, double seconds) {
    return WrapperInWorkDirectory::servedTone(*gateway, name, seconds);
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(music / name); }
  std::string cachePath(const std::string& name) const { return velvo_test::utf8(music / name); }
};

// Progress reports that arrived after the one outcome of `reports`.
std::size_t progressAfterOutcome(DownloadReports& reports) {
  return reports.progressValues().size() - reports.only().progressBefore.size();
}

// A cancel during the transfer stops it well before the server is done,
// even when the server has gone silent (where libcurl's own stall limit
// would end it only after 12 s, with another code). The report carries the
// cache path; no progress follows it; no temporary file stays; the earlier
// copy is gone, as after any failed download.
TEST_F(WrapperCancel, CancelStopsATransferThatIsSlowOrSilent) {
  const std::string content(400 * 1024, 'a');  // paced: 10 s in all
  for (const auto pace : {SlowFiles::Pace::Paced, SlowFiles::Pace::Silent}) {
    const bool paced = pace == SlowFiles::Pace::Paced;
    SCOPED_TRACE(paced ? "paced" : "silent");
    SlowFiles files(content, pace);
    answerDownloadsWith(files.url("track.wav"));
    velvo_test::writeFile(music / "12.wav", "earlier copy");
    DownloadReports reports;
    std::atomic<int> progressSeen{0};
    wrapper->downloadMusic("", 12, 0, "wav", "",
                           [&](std::int64_t id, int percent) {
                             ++progressSeen;
                             reports.progress()(id, percent);
                           },
                           reports.complete());
    ASSERT_TRUE(velvo_test::eventually([&] { return progressSeen.load() > 0; }, 60s));
    if (!paced) std::this_thread::sleep_for(300ms);  // the server is silent by now
    EXPECT_TRUE(wrapper->cancelDownload(12));
    EXPECT_FALSE(wrapper->cancelDownload(12));  // cancelled already
    ASSERT_TRUE(reports.waitFor(1, 60s));
    const auto outcome = reports.only();
    EXPECT_EQ(outcome.id, 12);
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.code, velvomusic::codes::kCancelled);
    EXPECT_EQ(outcome.path, cachePath("12.wav"));
    EXPECT_FALSE(exists("12.wav.tempfile"));
    EXPECT_FALSE(exists("12.wav"));
    EXPECT_EQ(wrapper->localMusicPath(12, "wav"), "");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(reports.all().size(), 1u);
    EXPECT_EQ(progressAfterOutcome(reports), 0u);
    EXPECT_EQ(files.fetches("track.wav"), 1);
  }
}

// A download still waiting for the endpoint's answer completes at once
// with an empty path, before the endpoint answers, and fetches nothing
// when the answer then arrives.
TEST_F(WrapperCancel, CancelWhileTheEndpointIsCalledCompletesAtOnceAndFetchesNothing) {
  servedTone("13.wav", 0.5);
  auto gate = std::make_shared<velvo_test::Latch>();
  auto reached = std::make_shared<velvo_test::Waiter>();
  const std::string url = gateway->fileUrl("13.wav");
  gateway->setResponder(kDownloadPath, [gate, reached, url](const std::string&) {
    reached->arrive();
    gate->wait(90s);
    return MusicGatewayFixture::Answer{200, R"({"code":200,"data":{"downloadUrl":")" + url + R"("}})",
                                       0ms};
  });
  const std::size_t before = gateway->serviceRequests().size();
  DownloadReports reports;
  wrapper->downloadMusic("", 13, 0, "wav", "", reports.progress(), reports.complete());
  ASSERT_TRUE(reached->waitFor(1));
  EXPECT_TRUE(wrapper->cancelDownload(13));
  const bool reportedBeforeTheAnswer = reports.waitFor(1, 60s);
  gate->release();
  ASSERT_TRUE(reportedBeforeTheAnswer);
  const auto outcome = reports.only();
  EXPECT_EQ(outcome.id, 13);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.code, velvomusic::codes::kCancelled);
  EXPECT_EQ(outcome.path, "");
  EXPECT_FALSE(wrapper->cancelDownload(13));

  // The answer arrives; a fetch would follow it at once.
  ASSERT_TRUE(velvo_test::eventually([&] { return gateway->serviceRequests().size() > before; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(gateway->fetches("13.wav"), 0);
  EXPECT_EQ(reports.all().size(), 1u);
  EXPECT_TRUE(reports.progressValues().empty());
  EXPECT_FALSE(exists("13.wav"));
  EXPECT_FALSE(exists("13.wav.tempfile"));
}

// Every download of the id ends: the one transferring, with the cache
// path, and the one waiting behind it for the same file, at once and with
// an empty path; it fetches nothing afterwards. Another track is not
// touched, and nothing is left to cancel once they have reported.
TEST_F(WrapperCancel, CancelEndsEveryDownloadOfTheTrackAndNoOther) {
  SlowFiles files(std::string(400 * 1024, 'b'), SlowFiles::Pace::Paced);
  gateway->setResponder(kDownloadPath, [slow = files.url("14.wav"),
                                        fast = gateway->fileUrl("15.wav")](const std::string& body) {
    const std::string& url = body.find("\"resourceId\":\"14\"") != std::string::npos ? slow : fast;
    return MusicGatewayFixture::Answer{200, R"({"code":200,"data":{"downloadUrl":")" + url + R"("}})",
                                       0ms};
  });
  const std::string other = servedTone("15.wav", 0.5);
  DownloadReports first, second, unrelated;
  std::atomic<int> progressSeen{0};
  const DownloadProgressCallback counted = [&](std::int64_t, int) { ++progressSeen; };
  wrapper->downloadMusic("", 14, 0, "wav", "", counted, first.complete());
  wrapper->downloadMusic("", 14, 0, "wav", "", counted, second.complete());
  ASSERT_TRUE(velvo_test::eventually([&] { return progressSeen.load() > 0; }, 60s));
  EXPECT_TRUE(wrapper->cancelDownload(14));
  ASSERT_TRUE(first.waitFor(1, 60s));
  ASSERT_TRUE(second.waitFor(1, 60s));
  wrapper->downloadMusic("", 15, 0, "wav", "", unrelated.progress(), unrelated.complete());
  EXPECT_FALSE(wrapper->cancelDownload(14));
  ASSERT_TRUE(unrelated.waitFor(1));
  EXPECT_TRUE(unrelated.only().success);
  EXPECT_EQ(velvo_test::readFile(music / "15.wav"), other);

  const auto a = first.only();
  const auto b = second.only();
  for (const auto& outcome : {a, b}) {
    EXPECT_FALSE(outcome.success);
    EXPECT_EQ(outcome.code, velvomusic::codes::kCancelled);
  }
  // Whichever took the file first was transferring; the other waited.
  EXPECT_EQ(a.path.empty() + b.path.empty(), 1) << a.path << " / " << b.path;
  EXPECT_EQ(a.path + b.path, cachePath("14.wav"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(files.fetches("14.wav"), 1);
  EXPECT_EQ(first.all().size() + second.all().size(), 2u);
  EXPECT_FALSE(exists("14.wav"));
  EXPECT_FALSE(exists("14.wav.tempfile"));
  EXPECT_FALSE(wrapper->cancelDownload(15));  // it has reported
  EXPECT_FALSE(wrapper->cancelDownload(999));  // never started
}

// A cancel that lands as the transfer ends (the host heard 100 and cancels
// at once, or a little later): either the cancel counts, the host hears
// kCancelled and no cache file stays, or the download had settled, the
// cancel answers false and the host hears success with the whole file.
// Never kCancelled beside a cache file, never success without the whole
// file.
TEST_F(WrapperCancel, CancelAsTheTransferEndsIsWhollyOneOrTheOther) {
  const std::string served = servedTone("19.wav", 1.5);
  answerDownloadsWith(gateway->fileUrl("19.wav"));
  int cancelled = 0;
  int completed = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    velvo_test::Waiter whole;  // the host heard 100
    DownloadReports reports;
    wrapper->downloadMusic("", 19, 0, "wav", "",
                           [&](std::int64_t id, int percent) {
                             reports.progress()(id, percent);
                             if (percent == 100) whole.arrive();
                           },
                           reports.complete());
    ASSERT_TRUE(whole.waitFor(1));
    // From at once to a little after the end, spread over the rounds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(25 * (round % 8));
    while (std::chrono::steady_clock::now() < until) {
    }
    const bool took = wrapper->cancelDownload(19);
    ASSERT_TRUE(reports.waitFor(1));
    const auto outcome = reports.only();
    const bool cached = exists("19.wav");
    if (took) {
      ++cancelled;
      EXPECT_FALSE(outcome.success);
      EXPECT_EQ(outcome.code, velvomusic::codes::kCancelled);
      EXPECT_FALSE(cached) << "cancelled, yet the track is cached";
    } else {
      ++completed;
      EXPECT_TRUE(outcome.success) << "code " << outcome.code;
      EXPECT_EQ(outcome.code, 0);
      ASSERT_TRUE(cached);
      EXPECT_TRUE(velvo_test::readFile(music / "19.wav") == served) << "success with a partial file";
    }
    EXPECT_FALSE(exists("19.wav.tempfile"));
    EXPECT_FALSE(wrapper->cancelDownload(19));
  }
  // Not a condition: which side a round falls on is the machine's timing.
  RecordProperty("cancelled", cancelled);
  RecordProperty("completed", completed);
}

// Progress the transfer queued for the host while the host was still in an
// earlier progress call is dropped by a cancel: after cancelDownload the
// host hears only the end of the call it was in, then kCancelled.
TEST_F(WrapperCancel, ProgressQueuedBeforeACancelIsNotDeliveredAfterIt) {
  SlowFiles files(std::string(400 * 1024, 'q'), SlowFiles::Pace::Paced);  // 4 KiB, 1 %, each 100 ms
  answerDownloadsWith(files.url("20.wav"));
  velvo_test::Waiter entered;
  velvo_test::Latch leave;
  std::atomic<int> firstPercent{0};
  std::atomic<int> calls{0};
  std::atomic<int> callsAfterCancel{0};
  std::atomic<bool> cancelReturned{false};
  DownloadReports reports;
  wrapper->downloadMusic("", 20, 0, "wav", "",
                         [&](std::int64_t, int percent) {
                           if (cancelReturned.load()) ++callsAfterCancel;
                           if (calls++ > 0) return;
                           firstPercent = percent;
                           entered.arrive();
                           leave.wait(90s);
                         },
                         reports.complete());
  ASSERT_TRUE(entered.waitFor(1));
  // The transfer goes on while the host holds its first report: wait until
  // the file is three percent further, so later reports are queued.
  const auto queuedBeyond = static_cast<std::uintmax_t>(firstPercent.load() + 3) * 4096;
  EXPECT_TRUE(velvo_test::eventually(
      [&] {
        std::error_code error;
        return std::filesystem::file_size(music / "20.wav.tempfile", error) >= queuedBeyond;
      },
      60s));
  EXPECT_TRUE(wrapper->cancelDownload(20));
  cancelReturned = true;
  leave.release();
  ASSERT_TRUE(reports.waitFor(1, 60s));
  EXPECT_EQ(reports.only().code, velvomusic::codes::kCancelled);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(calls.load(), 1) << "progress queued before the cancel reached the host after it";
  EXPECT_EQ(callsAfterCancel.load(), 0);
  EXPECT_FALSE(exists("20.wav.tempfile"));
}

// Once the host hears a download's outcome (already inside onComplete, and
// after it), cancelDownload answers false, whatever the outcome was.
TEST_F(WrapperCancel, CancelAfterTheReportAnswersFalse) {
  const std::string served = servedTone("21.wav", 0.5);
  const struct {
    const char* name;
    std::string url;          // what the endpoint answers; empty: no address
    bool cancelWhileWaiting;  // the endpoint holds its answer until the test cancelled
    int code;
  } cases[] = {
      {"downloaded", gateway->fileUrl("21.wav"), false, velvomusic::codes::kDownloaded},
      {"the file is missing", gateway->fileUrl("absent.wav"), false, 404},
      {"no download address", "", false, velvomusic::codes::kNoDownloadAddress},
      {"cancelled while the endpoint was called", gateway->fileUrl("21.wav"), true,
       velvomusic::codes::kCancelled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto hold = std::make_shared<velvo_test::Latch>();
    if (!c.cancelWhileWaiting) hold->release();
    auto asked = std::make_shared<velvo_test::Waiter>();
    gateway->setResponder(kDownloadPath, [hold, asked, url = c.url](const std::string&) {
      asked->arrive();
      hold->wait(90s);
      const std::string data = url.empty() ? "{}" : R"({"downloadUrl":")" + url + R"("})";
      return MusicGatewayFixture::Answer{200, R"({"code":200,"data":)" + data + "}", 0ms};
    });
    // Shared with the callable, which may still be leaving the latch when
    // this round ends.
    auto inside = std::make_shared<velvo_test::Waiter>();
    auto leave = std::make_shared<velvo_test::Latch>();
    auto code = std::make_shared<std::atomic<int>>(12345);
    wrapper->downloadMusic("", 21, 0, "wav", "", nullptr,
                           [inside, leave, code](std::int64_t, bool, int reported, const std::string&) {
                             *code = reported;
                             inside->arrive();
                             leave->wait(90s);
                           });
    if (c.cancelWhileWaiting) {
      ASSERT_TRUE(asked->waitFor(1));
      EXPECT_TRUE(wrapper->cancelDownload(21));
    }
    ASSERT_TRUE(inside->waitFor(1));
    EXPECT_FALSE(wrapper->cancelDownload(21)) << "inside onComplete";
    leave->release();
    hold->release();
    EXPECT_EQ(code->load(), c.code);
    EXPECT_FALSE(wrapper->cancelDownload(21)) << "after onComplete";
    ASSERT_TRUE(asked->waitFor(1));
    // The held answer arrives after the cancel: still nothing to cancel.
    std::this_thread::sleep_for(c.cancelWhileWaiting ? 300ms : 0ms);
    EXPECT_FALSE(wrapper->cancelDownload(21)) << "once the endpoint answered";
    EXPECT_EQ(inside->arrived(), 1);
  }
}

// A wrapper destroyed right after a cancel: the download still reports,
// once, and leaves no temporary file.
TEST_F(WrapperCancel, CancelledDownloadOfADestroyedWrapperReportsOnce) {
  SlowFiles files(std::string(400 * 1024, 'c'), SlowFiles::Pace::Paced);
  answerDownloadsWith(files.url("16.wav"));
  DownloadReports reports;
  std::atomic<int> progressSeen{0};
  wrapper->downloadMusic("", 16, 0, "wav", "", [&](std::int64_t, int) { ++progressSeen; },
                         reports.complete());
  ASSERT_TRUE(velvo_test::eventually([&] { return progressSeen.load() > 0; }, 60s));
  EXPECT_TRUE(wrapper->cancelDownload(16));
  VelvoMusicWrapper::Destroy(wrapper);
  wrapper = nullptr;
  ASSERT_TRUE(reports.waitFor(1, 60s));
  EXPECT_EQ(reports.only().code, velvomusic::codes::kCancelled);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(reports.all().size(), 1u);
  EXPECT_FALSE(exists("16.wav.tempfile"));
}

// A host that, inside a callable of one download, has its own thread start
// a second download of the same track and waits for it: the second runs
// and reports, because no host callable runs while the first holds the
// file; then the first reports. Both end with the whole file.
TEST_F(WrapperCancel, HostWaitingInsideACallableForAnotherDownloadOfTheTrack) {
  const std::string served = servedTone("17.wav", 1.0);
  answerDownloadsWith(gateway->fileUrl("17.wav"));
  for (const bool insideProgress : {true, false}) {
    SCOPED_TRACE(insideProgress ? "inside onProgress" : "inside onComplete");
    std::filesystem::remove(music / "17.wav");
    velvo_test::Waiter startSecond;
    DownloadReports first, second;
    std::atomic<bool> asked{false};
    std::atomic<bool> secondSeen{false};
    // Called once, from the first download's callable.
    const auto askAndWait = [&] {
      if (asked.exchange(true)) return;
      startSecond.arrive();
      secondSeen = second.waitFor(1, 60s);
    };
    wrapper->downloadMusic(
        "", 17, 0, "wav", "",
        [&](std::int64_t id, int percent) {
          if (insideProgress) askAndWait();
          first.progress()(id, percent);
        },
        [&](std::int64_t id, bool success, int code, const std::string& path) {
          if (!insideProgress) askAndWait();
          first.complete()(id, success, code, path);
        });
    ASSERT_TRUE(startSecond.waitFor(1));
    wrapper->downloadMusic("", 17, 0, "wav", "", second.progress(), second.complete());
    ASSERT_TRUE(first.waitFor(1, 90s));
    EXPECT_TRUE(secondSeen.load());
    ASSERT_TRUE(second.waitFor(1));
    for (auto* reports : {&first, &second}) {
      EXPECT_TRUE(reports->only().success);
      EXPECT_EQ(reports->only().code, 0);
      ASSERT_FALSE(reports->only().progressBefore.empty());
      EXPECT_EQ(reports->only().progressBefore.back(), 100);
      EXPECT_EQ(progressAfterOutcome(*reports), 0u);
    }
    EXPECT_EQ(velvo_test::readFile(music / "17.wav"), served);
    EXPECT_FALSE(exists("17.wav.tempfile"));
  }
}

// A progress callable that throws hears no more of its download, which
// goes on into the cache and reports once.
TEST_F(WrapperCancel, ThrowingProgressCallableEndsOnlyItsReports) {
  const std::string served = servedTone("18.wav", 1.0);
  answerDownloadsWith(gateway->fileUrl("18.wav"));
  std::atomic<int> progressCalls{0};
  DownloadReports reports;
  wrapper->downloadMusic("", 18, 0, "wav", "",
                         [&](std::int64_t, int) {
                           ++progressCalls;
                           throw std::runtime_error("host failure");
                         },
                         reports.complete());
  ASSERT_TRUE(reports.waitFor(1));
  EXPECT_TRUE(reports.only().success);
  EXPECT_EQ(progressCalls.load(), 1);
  EXPECT_EQ(velvo_test::readFile(music / "18.wav"), served);
}

}  // namespace
