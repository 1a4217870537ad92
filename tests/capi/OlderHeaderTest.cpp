// A host built against an older header of the C interface, each record one
// member shorter than the library's (older-header/), reads every item of
// every list right: a search, an inspiration search and a collection's
// tracks, three items each, with tag lists of several entries. Against a
// local gateway, signed with the test key pair.
#include <gtest/gtest.h>

#include <string>

#include <velvomusic/velvomusic.h>

#include "older-header/OlderHeaderHost.h"
#include "support/MusicGatewayFixture.h"
#include "support/ProgramGateway.h"
#include "support/TempDir.h"
#include "support/Waiter.h"

namespace {

using velvo_test::MusicGatewayFixture;

MusicGatewayFixture* gateway = nullptr;
const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new velvo_test::ProgramGateway(&gateway));

void arrive(void* waiter) { static_cast<velvo_test::Waiter*>(waiter)->arrive(); }

// One call of the older host and what it read.
struct OlderCall {
  OlderCall() {
    answer.done = &arrive;
    answer.waiter = &released;
  }
  velvo_test::Waiter released;
  older_answer answer{};
};

// Three tracks that differ in every member, with tag lists of none, one
// and several entries.
const char kTracks[] = R"([
  {"id":101,"resId":"r101","duration":30,"displayTitle":"Rain","displayTitleCn":"\u96e8","assetFormat":"mp3",
   "displayArtistFullname":"Ann","originalResourceReleaseDate":"2020-01-02","ossPreview":"p101","ossMp3":"m101",
   "ossWaveJpg":"w101","bpm":120,"size":3,"hz":44100,"musicType":2,
   "genres":[{"code":"g1","count":2,"name":"Pop"},{"code":"g2","count":3,"name":"Rock"}],
   "keywords":[{"code":"k1","count":1,"name":"Wet"}]},
  {"id":102,"displayTitle":"Snow","assetFormat":"wav","duration":5},
  {"id":-103,"resId":"r103","duration":241,"displayTitle":"Wind","assetFormat":"flac","bpm":90,"hz":48000,
   "moods":[{"code":"m1","count":5,"name":"Calm"},{"code":"m2","count":6,"name":"Sad"},
            {"code":"m3","count":7,"name":"Warm"}]}])";

// What the older host must read of them: every member its header knows.
const char kTracksRead[] =
    "101|r101|30|Rain|\xE9\x9B\xA8|mp3|Ann|2020-01-02|p101|m101|w101|120|3|44100|2|genres g1/2 g2/3|keywords k1/1|moods\n"
    "102||5|Snow||wav||||||0|0|0|0|genres|keywords|moods\n"
    "-103|r103|241|Wind||flac||||||90|0|48000|0|genres|keywords|moods m1/5 m2/6 m3/7\n";

class OlderHeaderHost : public ::testing::Test {
 protected:
  void SetUp() override {
    velvo_set_work_directory(work.slashed().c_str());
    music = velvo_music_create();
    ASSERT_NE(music, nullptr);
  }
  void TearDown() override { velvo_music_destroy(music); }

  velvo_test::TempDir work;
  velvo_music* music = nullptr;
};

TEST_F(OlderHeaderHost, ReadsEveryItemOfEveryList) {
  gateway->setAnswer("/music/api/resMusic/searchMusic", 200,
                     std::string(R"({"code":200,"data":{"total":31,"musics":)") + kTracks + "}}");
  gateway->setAnswer("/music/api/resMusic/viewInspire/77", 200,
                     std::string(R"({"code":200,"data":{"total":3,"musics":)") + kTracks + "}}");
  gateway->setAnswer("/music/api/resMusic/searchInspire", 200, R"({"code":200,"data":{"total":12,"inspires":[
      {"id":77,"title":"Calm","caption":"Quiet hours","ossImage":"i77","createdTime":"2021-01-01",
       "updatedTime":"2021-02-02","tags":[{"code":"c","count":1,"name":"Quiet"},{"code":"d","count":2,"name":"Soft"}]},
      {"id":78,"title":"Storm"},
      {"id":79,"title":"Dawn","caption":"Early","ossImage":"i79","createdTime":"2022-03-03","updatedTime":"2022-04-04"}]}})");

  OlderCall search;
  OlderCall inspire;
  OlderCall view;
  ASSERT_EQ(older_search_music(music, "weather", &search.answer), VELVO_ACCEPTED);
  ASSERT_EQ(older_search_inspire(music, "calm", &inspire.answer), VELVO_ACCEPTED);
  ASSERT_EQ(older_view_inspire(music, 77, &view.answer), VELVO_ACCEPTED);
  ASSERT_TRUE(search.released.waitFor(1));
  ASSERT_TRUE(inspire.released.waitFor(1));
  ASSERT_TRUE(view.released.waitFor(1));

  EXPECT_EQ(search.answer.success, 1);
  EXPECT_EQ(search.answer.total, 31);
  EXPECT_EQ(search.answer.overflow, 0);
  EXPECT_EQ(std::string(search.answer.text), kTracksRead);
  EXPECT_EQ(view.answer.success, 1);
  EXPECT_EQ(view.answer.total, 3);
  EXPECT_EQ(std::string(view.answer.text), kTracksRead);
  EXPECT_EQ(inspire.answer.success, 1);
  EXPECT_EQ(inspire.answer.total, 12);
  EXPECT_EQ(std::string(inspire.answer.text),
            "77|Calm|Quiet hours|i77|2021-01-01|2021-02-02\n"
            "78|Storm||||\n"
            "79|Dawn|Early|i79|2022-03-03|2022-04-04\n");
}

// The older host's search record lacks the last member (desc), which then
// takes the class's default; its _INIT macro asks for page 1 of 20.
TEST_F(OlderHeaderHost, ShorterSearchRecordSendsTheDefaults) {
  gateway->setAnswer("/music/api/resMusic/searchMusic", 200, R"({"code":200,"data":{"total":0,"musics":[]}})");
  OlderCall search;
  ASSERT_EQ(older_search_music(music, "older", &search.answer), VELVO_ACCEPTED);
  ASSERT_TRUE(search.released.waitFor(1));
  EXPECT_EQ(search.answer.code, 200);
  ASSERT_FALSE(gateway->serviceRequests().empty());
  EXPECT_EQ(gateway->serviceRequests().back().body,
            "{\"desc\":\"false\",\"page\":\"1\",\"perpage\":\"20\",\"phrase\":\"older\"}\n");
}

// The header the older host was built against is older indeed: each record
// it reads is shorter than the library's.
TEST(OlderHeader, RecordsAreShorterThanTheLibrarys) {
  const older_sizes sizes = older_record_sizes();
  EXPECT_LT(sizes.music_item, sizeof(velvo_music_item));
  EXPECT_LT(sizes.tag_item, sizeof(velvo_tag_item));
  EXPECT_LT(sizes.inspire_item, sizeof(velvo_inspire_item));
  EXPECT_LT(sizes.search_params, sizeof(velvo_search_params));
}

}  // namespace
