// The service operations of a process without a key pair: nothing can be
// signed, so every request answers with code -10 and nothing is sent.
#include <gtest/gtest.h>

#include <string>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/api/VelvoMusicWrapper.h>

#include "WrapperServiceSupport.h"
#include "support/Environment.h"
#include "support/MusicGatewayFixture.h"
#include "support/TempDir.h"

namespace {

// The gateway is up and the wrapper is pointed at it, so the empty request list at the end shows
// that the calls stopped before the network, not that no server could be reached.
TEST(WrapperUnsigned, EveryRequestAnswersNotSent) {
  velvo_test::MusicGatewayFixture gateway;
  velvo_test::setEnvironment("VELVO_GATEWAY_URL", gateway.baseUrl());
  velvo_test::TempDir work;
  VelvoMusicWrapper::setWorkDirectory(work.slashed());
  VelvoMusicWrapper* wrapper = VelvoMusicWrapper::Create();

  // These holders collect answers that come through callbacks, so each one is awaited before the
  // wrapper is destroyed and its content is checked afterwards.
  velvo_test::ListAnswers<MusicItem> search, view;
  velvo_test::ListAnswers<InspireItem> inspire;
  velvo_test::DownloadReports download;
  wrapper->searchMusic(MusicSearchParams(), search.callback());
  wrapper->searchInspire(1, 1, "", "", inspire.callback());
  wrapper->viewInspire(1, 1, 1, view.callback());
  wrapper->downloadMusic("", 5, 0, "mp3", "", download.progress(), download.complete());
  ASSERT_TRUE(search.waitFor(1));
  ASSERT_TRUE(inspire.waitFor(1));
  ASSERT_TRUE(view.waitFor(1));
  ASSERT_TRUE(download.waitFor(1));
  VelvoMusicWrapper::Destroy(wrapper);

  // Search and view both answer with MusicItem lists and share one loop; the inspire answer has
  // another item type and needs its own checks below.
  for (const auto& answer : {search.only(), view.only()}) {
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.code, velvomusic::codes::kNotSent);
    EXPECT_EQ(answer.total, 0);
    EXPECT_TRUE(answer.items.empty());
  }
  EXPECT_FALSE(inspire.only().success);
  EXPECT_EQ(inspire.only().code, velvomusic::codes::kNotSent);
  EXPECT_TRUE(inspire.only().items.empty());
  const auto outcome = download.only();
  // The download answer still carries the id it was asked for, 5, so a host can match a failure to
  // its request. No progress report may precede it.
  EXPECT_EQ(outcome.id, 5);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.code, velvomusic::codes::kNotSent);
  EXPECT_EQ(outcome.path, "");
  EXPECT_TRUE(outcome.progressBefore.empty());
  EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
