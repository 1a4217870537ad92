/*
 * Feeds answers as JSON text to the model factory and checks the track lists, collections and
 * download addresses it reads from their "data" member. Small helpers wrap a piece of data in a
 * success envelope, build the model and cast it to its concrete type. The fixture points the
 * process-wide music directory at an empty folder, because building a search model also looks
 * there to flag the tracks that are already cached. Files a test wants flagged therefore have to
 * exist before the model is created.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cache/CachePath.h"
#include "cache/CachedTrack.h"
#include "service/ModelFactory.h"
#include "service/ModelKind.h"
#include "service/MusicDownloadModel.h"
#include "service/MusicInspireModel.h"
#include "service/MusicSearchModel.h"
#include "support/TempDir.h"

namespace {

using velvo_test::TempDir;

// `data` is pasted in as it stands, so it has to be JSON text itself. The cast gives null when the
// factory returns another type. `kind` lets a ViewInspire answer take the same route, as its model
// is a MusicSearchModel too.
std::shared_ptr<MusicSearchModel> searchModel(const std::string& data, int kind = ModelKind::Search) {
  return std::dynamic_pointer_cast<MusicSearchModel>(
      createModel(kind, true, R"({"code":200,"message":"ok","data":)" + data + "}"));
}

std::shared_ptr<MusicInspireModel> inspireModel(const std::string& data) {
  return std::dynamic_pointer_cast<MusicInspireModel>(
      createModel(ModelKind::Inspire, true, R"({"code":200,"data":)" + data + "}"));
}

std::shared_ptr<MusicDownloadModel> downloadModel(const std::string& data) {
  return std::dynamic_pointer_cast<MusicDownloadModel>(
      createModel(ModelKind::Download, true, R"({"code":200,"data":)" + data + "}"));
}

// A cache in a fresh directory, restored to what it was afterwards.
class CatalogueModel : public ::testing::Test {
 protected:
  // The old directory is read before it is replaced, as the setting outlives the test. TearDown
  // puts it back while the temporary folder still exists, since members are destroyed after it.
  void SetUp() override {
    previous = velvo_cache::musicDirectory();
    velvo_cache::setMusicDirectory(cache.slashed());
  }
  void TearDown() override { velvo_cache::setMusicDirectory(previous); }

  TempDir cache;
  std::string previous;
};

// Values picked to catch lossy reading: the id is 2^53 + 1, which a double would round to
// 9007199254740992, and the keyword count does not fit 32 bits. The null, {} and [] among the tags
// must be skipped without losing the real tag after them.
const char kFullTrack[] = R"({
  "id": 9007199254740993, "resId": "R-1", "duration": 183, "displayTitle": "Rain",
  "displayTitleCn": "\u96e8", "assetFormat": "mp3", "displayArtistFullname": "The Band",
  "originalResourceReleaseDate": "2020-01-02", "ossPreview": "p", "ossMp3": "m",
  "ossWaveJpg": "w", "bpm": 120, "size": 3000000, "hz": 44100, "musicType": 2,
  "genres": [null, {"code": "g1", "count": 3, "name": "Pop"}],
  "keywords": [{"code": "k1", "count": 12345678901, "name": "calm"}],
  "moods": [{}, [], {"code": "m1", "name": "happy"}]
})";

TEST_F(CatalogueModel, ReadsEveryFieldOfATrack) {
  const auto model = searchModel(std::string(R"({"total":57,"musics":[)") + kFullTrack + "]}");
  EXPECT_EQ(model->total, 57);
  ASSERT_EQ(model->musics.size(), 1u);
  const MusicItem& track = model->musics[0];
  EXPECT_EQ(track.id, 9007199254740993LL);
  EXPECT_EQ(track.resId, "R-1");
  EXPECT_EQ(track.duration, 183);
  EXPECT_EQ(track.displayTitle, "Rain");
  EXPECT_EQ(track.displayTitleCn, "\xE9\x9B\xA8");
  EXPECT_EQ(track.assetFormat, "mp3");
  EXPECT_EQ(track.displayArtistFullname, "The Band");
  EXPECT_EQ(track.originalResourceReleaseDate, "2020-01-02");
  EXPECT_EQ(track.ossPreview, "p");
  EXPECT_EQ(track.ossMp3, "m");
  EXPECT_EQ(track.ossWaveJpg, "w");
  EXPECT_EQ(track.bpm, 120);
  EXPECT_EQ(track.size, 3000000);
  EXPECT_EQ(track.hz, 44100);
  EXPECT_EQ(track.musicType, 2);
  ASSERT_EQ(track.genres.size(), 1u);
  EXPECT_EQ(track.genres[0].code, "g1");
  EXPECT_EQ(track.genres[0].count, 3);
  EXPECT_EQ(track.genres[0].name, "Pop");
  ASSERT_EQ(track.keywords.size(), 1u);
  EXPECT_EQ(track.keywords[0].count, 12345678901LL);
  ASSERT_EQ(track.moods.size(), 1u);
  EXPECT_EQ(track.moods[0].name, "happy");
  // The tag has no count in the answer, which reads as 0.
  EXPECT_EQ(track.moods[0].count, 0);
  // The music folder is empty here, so the flag must be false although the entry names an id and a
  // format.
  EXPECT_FALSE(track.cached);
}

// `total` and `tracks` are separate expectations, because the model takes the total from the
// answer and does not count its list.
struct TrackListCase {
  const char* name;
  const char* data;
  int total;
  std::size_t tracks;
};

// A null entry among three tracks leaves two in the list while the total stays 3, and a list
// without a total leaves the total at 0. Data or a list of the wrong kind reads as empty, not as
// an error.
const TrackListCase kTrackListCases[] = {
    {"total without tracks", R"({"total":57,"musics":[]})", 57, 0},
    {"tracks without total", R"({"musics":[{"id":1},{"id":2}]})", 0, 2},
    {"null among tracks", R"({"total":3,"musics":[{"id":1},null,{"id":3}]})", 3, 2},
    {"empty entries skipped", R"({"musics":[{},[],{"id":3}]})", 0, 1},
    {"null data", "null", 0, 0},
    {"empty data", "{}", 0, 0},
    {"musics absent", R"({"total":5})", 5, 0},
    {"musics is text", R"({"total":5,"musics":"x"})", 5, 0},
};

TEST_F(CatalogueModel, ReadsTrackLists) {
  for (const TrackListCase& c : kTrackListCases) {
    const auto model = searchModel(c.data);
    EXPECT_EQ(model->total, c.total) << c.name;
    EXPECT_EQ(model->musics.size(), c.tracks) << c.name;
  }
}

// Tag counts in a track list are int64 in every one of its three lists,
// so counts beyond the int range on either side are kept whole.
struct TagCountCase {
  const char* member;
  const char* count;  // as written in the answer
  std::int64_t expected;
};

// Narrowing to 32 bits would show in these: 4294967297 is 2^32 + 1 and would become 1, and
// -2147483649 is one below the smallest int and would wrap to 2147483647. The last row is the
// largest int64, which a double cannot hold exactly.
const TagCountCase kTrackTagCountCases[] = {
    {"genres", "3", 3},
    {"genres", "4294967297", 4294967297LL},
    {"genres", "-2147483649", -2147483649LL},
    {"keywords", "4294967297", 4294967297LL},
    {"keywords", "-2147483649", -2147483649LL},
    {"moods", "3", 3},
    {"moods", "4294967297", 4294967297LL},
    {"moods", "-2147483649", -2147483649LL},
    {"moods", "9223372036854775807", 9223372036854775807LL},
};

// Names other than the first two fall through to moods, so a misspelt member in the table would
// test the wrong list. The reference points into `track` and is good only while its model lives.
const std::vector<TagItem>& tagsOf(const MusicItem& track, const std::string& member) {
  if (member == "genres") return track.genres;
  if (member == "keywords") return track.keywords;
  return track.moods;
}

TEST_F(CatalogueModel, TrackTagCountsAreInt64) {
  for (const TagCountCase& c : kTrackTagCountCases) {
    const std::string label = std::string(c.member) + " " + c.count;
    // For "genres" and "3" the data reads
    // {"musics":[{"id":1,"genres":[{"code":"c","count":3,"name":"n"}]}]}. The count goes in
    // without quotes, so it arrives as a number.
    const auto model = searchModel(std::string(R"({"musics":[{"id":1,")") + c.member +
                                   R"(":[{"code":"c","count":)" + c.count + R"(,"name":"n"}]}]})");
    ASSERT_EQ(model->musics.size(), 1u) << label;
    const auto& tags = tagsOf(model->musics[0], c.member);
    ASSERT_EQ(tags.size(), 1u) << label;
    EXPECT_EQ(tags[0].count, c.expected) << label;
    EXPECT_EQ(tags[0].name, "n") << label;
  }
}

TEST_F(CatalogueModel, KeepsTheAnswersOrder) {
  // Id 3 comes twice and out of order on purpose: the list is neither sorted nor cleared of
  // duplicates.
  const auto model = searchModel(R"({"musics":[{"id":3},{"id":1},{"id":3}]})");
  ASSERT_EQ(model->musics.size(), 3u);
  EXPECT_EQ(model->musics[0].id, 3);
  EXPECT_EQ(model->musics[1].id, 1);
  EXPECT_EQ(model->musics[2].id, 3);
}

TEST_F(CatalogueModel, MissingMembersReadAsEmpty) {
  const auto model = searchModel(R"({"musics":[{"id":7,"displayTitle":"x"}]})");
  ASSERT_EQ(model->musics.size(), 1u);
  EXPECT_EQ(model->musics[0].bpm, 0);
  EXPECT_TRUE(model->musics[0].genres.empty());
  EXPECT_TRUE(model->musics[0].assetFormat.empty());
}

// A member of the wrong kind reads as absent; the rest of the entry and
// the other entries are kept.
TEST_F(CatalogueModel, OneBadValueDoesNotHideTheRest) {
  // In the first track 1e40 and -3000000000 are numbers but out of range, so they read as 0 and
  // are not clamped to a limit. Text is not turned into a number either: the count "3" and the id
  // "2" both read as 0. A real that fits loses its fraction, so 48000.7 becomes 48000.
  const auto model = searchModel(R"({"total":2,"musics":[
      {"id":1,"bpm":"fast","displayTitle":{"t":1},"duration":1e40,"genres":{"code":"x"},
       "keywords":[{"code":["k"],"count":"3","name":"kept"}],"size":-3000000000},
      {"id":"2","displayTitle":"second","hz":48000.7}]})");
  ASSERT_EQ(model->musics.size(), 2u);
  const MusicItem& first = model->musics[0];
  EXPECT_EQ(first.id, 1);
  EXPECT_EQ(first.bpm, 0);
  EXPECT_EQ(first.displayTitle, "");
  EXPECT_EQ(first.duration, 0);
  EXPECT_EQ(first.size, 0);
  EXPECT_TRUE(first.genres.empty());
  ASSERT_EQ(first.keywords.size(), 1u);
  EXPECT_EQ(first.keywords[0].code, "");
  EXPECT_EQ(first.keywords[0].count, 0);
  EXPECT_EQ(first.keywords[0].name, "kept");
  EXPECT_EQ(model->musics[1].id, 0);
  EXPECT_EQ(model->musics[1].displayTitle, "second");
  EXPECT_EQ(model->musics[1].hz, 48000);
}

TEST_F(CatalogueModel, InvalidUtf8InAnAnswerBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string raw;       // as the answer's text holds it
    std::string expected;  // as the model holds it
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // How many replacement characters appear depends on where decoding breaks off. E9 9B is a proper
  // start of a three-byte character, so the cut-off pair becomes one. C0 can start nothing and A0
  // cannot follow ED, so in those rows each byte is replaced on its own. The literal "b" stands
  // apart because it would otherwise be read as a further hex digit of the escape before it.
  const Case cases[] = {
      {"stray bytes", "a\xFF\xFE" "b", "a" + fffd + fffd + "b"},
      {"overlong slash", "\xC0\xAF", fffd + fffd},
      {"truncated sequence at the end", "x\xE9\x9B", "x" + fffd},
      {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"valid text unchanged", "\xE9\x9B\xA8 \xF0\x9F\x8E\xB5", "\xE9\x9B\xA8 \xF0\x9F\x8E\xB5"},
  };
  for (const Case& c : cases) {
    // The same bytes go into a track's title and into a tag's name, so text at both depths is
    // checked.
    const auto model = searchModel(R"({"musics":[{"id":1,"displayTitle":")" + c.raw +
                                   R"(","genres":[{"name":")" + c.raw + R"("}]}]})");
    ASSERT_EQ(model->musics.size(), 1u) << c.name;
    EXPECT_EQ(model->musics[0].displayTitle, c.expected) << c.name;
    ASSERT_EQ(model->musics[0].genres.size(), 1u) << c.name;
    EXPECT_EQ(model->musics[0].genres[0].name, c.expected) << c.name;
  }
  // The envelope's own message gets the same treatment as the text inside "data".
  const auto message = createModel(ModelKind::Search, true, "{\"code\":500,\"message\":\"bad \xFF\"}");
  EXPECT_EQ(message->message, "bad " + fffd);
}

// Only what a model reads is built, entry by entry: members it does not
// read (however large) cost nothing, an entry with only such members is
// still an entry, and a list that would hold more than the model may keep
// (four times the answer, at least 8 MiB) keeps its first entries.
TEST_F(CatalogueModel, ListsKeepWhatTheirBudgetHoldsInTheAnswersOrder) {
  // Three of the five entries survive: {} and null are dropped, while {"unread":true} stays as a
  // track with id 0. The comment before the closing bracket must not upset the reader.
  const auto unknown = searchModel(R"({"total":3,"pad":[[[1,2],{"x":[3]}]],"musics":[
      {"id":1,"unread":{"deep":[1,2,3]}}, {"unread":true}, {}, null, {"id":3} /* a comment */]})");
  ASSERT_EQ(unknown->musics.size(), 3u) << "empty entries are skipped, unread-only ones are not";
  EXPECT_EQ(unknown->musics[0].id, 1);
  EXPECT_EQ(unknown->musics[1].id, 0);
  EXPECT_EQ(unknown->musics[2].id, 3);

  // The text comes to about 2.7 MB, so four times the answer, about 10.8 MB, is the limit that
  // applies here. At 400 bytes a track all entries would need 80 MB, so the list has to be cut.
  // The checks only ask for more than 1000 and fewer than all, which leaves room for the size of a
  // track to change.
  constexpr int kEntries = 200000;
  std::string data = R"({"total":7,"musics":[)";
  for (int i = 1; i <= kEntries; ++i) data += (i > 1 ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + "}";
  data += "]}";
  const auto bounded = searchModel(data);
  // The total is read in full even though the list is cut short, so here it says nothing about how
  // many tracks are held.
  EXPECT_EQ(bounded->total, 7);
  ASSERT_GT(bounded->musics.size(), 1000u);
  EXPECT_LT(bounded->musics.size(), static_cast<std::size_t>(kEntries))
      << "200,000 tracks of 400 bytes each would be far past 8 MiB";
  // Ids were given out from 1 upwards, so index i must hold id i + 1; a gap or a dropped first
  // entry shows at once. ASSERT ends the test at the first mismatch instead of reporting
  // thousands.
  for (std::size_t i = 0; i < bounded->musics.size(); ++i) {
    ASSERT_EQ(bounded->musics[i].id, static_cast<std::int64_t>(i + 1)) << "the first ones, in order";
  }
}

TEST_F(CatalogueModel, ViewInspireModelReadsLikeASearch) {
  const std::string data = std::string(R"({"total":4,"musics":[)") + kFullTrack + R"(,null,{"id":2}]})";
  const auto search = searchModel(data);
  const auto view = searchModel(data, ModelKind::ViewInspire);
  // The cast to MusicSearchModel succeeds for a plain search model as well, so the exact type is
  // checked separately.
  ASSERT_NE(dynamic_cast<MusicViewInspireModel*>(view.get()), nullptr);
  EXPECT_EQ(view->kind, ModelKind::ViewInspire);
  EXPECT_EQ(view->total, search->total);
  ASSERT_EQ(view->musics.size(), search->musics.size());
  for (std::size_t i = 0; i < view->musics.size(); ++i) {
    EXPECT_EQ(view->musics[i].id, search->musics[i].id);
    EXPECT_EQ(view->musics[i].displayTitleCn, search->musics[i].displayTitleCn);
    EXPECT_EQ(view->musics[i].genres.size(), search->musics[i].genres.size());
  }
}

TEST_F(CatalogueModel, ReadsCollections) {
  const auto model = inspireModel(R"({"total":12,"inspires":[
      {"id":5,"title":"Morning","caption":"c","ossImage":"i","createdTime":"t1","updatedTime":"t2",
       "tags":[null,{"code":"t","count":2,"name":"soft"}]},
      null,
      {"id":6,"tags":[{"code":"big","count":4294967296,"name":"beyond int"}]}]})");
  // As with tracks, the total is the answer's own figure: 12 here, with two collections in the
  // list and the null entry skipped.
  EXPECT_EQ(model->total, 12);
  ASSERT_EQ(model->inspires.size(), 2u);
  const InspireItem& first = model->inspires[0];
  EXPECT_EQ(first.id, 5);
  EXPECT_EQ(first.title, "Morning");
  EXPECT_EQ(first.caption, "c");
  EXPECT_EQ(first.ossImage, "i");
  EXPECT_EQ(first.createdTime, "t1");
  EXPECT_EQ(first.updatedTime, "t2");
  ASSERT_EQ(first.tags.size(), 1u);
  EXPECT_EQ(first.tags[0].count, 2);
  // Collection tag counts are ints: one beyond the range reads as absent.
  ASSERT_EQ(model->inspires[1].tags.size(), 1u);
  EXPECT_EQ(model->inspires[1].tags[0].count, 0);
  EXPECT_EQ(model->inspires[1].tags[0].name, "beyond int");
}

TEST_F(CatalogueModel, ReadsDownloadAddresses) {
  // 4294967301 is 2^32 + 5, so 5 is what remains. An id beyond the range is cut down here, whereas
  // a collection's tag count beyond it reads as 0.
  const auto both = downloadModel(R"({"downloadId":4294967301,"downloadUrl":"http://h/f.mp3"})");
  EXPECT_EQ(both->downloadId, 5);  // the low 32 bits
  EXPECT_EQ(both->downloadUrl, "http://h/f.mp3");
  const auto urlOnly = downloadModel(R"({"downloadUrl":"http://h/g.mp3"})");
  EXPECT_EQ(urlOnly->downloadId, 0);
  EXPECT_EQ(urlOnly->downloadUrl, "http://h/g.mp3");
  const auto nothing = downloadModel("null");
  EXPECT_TRUE(nothing->downloadUrl.empty());
  // An object has no text form to fall back on, so it reads as absent, unlike the numbers and
  // booleans in the next test.
  const auto objectUrl = downloadModel(R"({"downloadUrl":{"href":"x"}})");
  EXPECT_TRUE(objectUrl->downloadUrl.empty());
}

// An address that is not text but a number or a boolean is read as its
// text, as JsonCpp writes it (a real with 17 significant digits); the
// continuation then tries it like any other address.
TEST_F(CatalogueModel, NumericDownloadAddressesReadAsTheirText) {
  // `value` is pasted without quotes, so the reader meets a real number or boolean.
  // 18446744073709551615 is the largest unsigned 64-bit value and must keep all its digits; 0.1
  // shows the 17 digits, as the nearest double is slightly above it.
  const struct {
    const char* value;
    const char* text;
  } cases[] = {
      {"12345", "12345"},
      {"-7", "-7"},
      {"0", "0"},
      {"18446744073709551615", "18446744073709551615"},
      {"0.1", "0.10000000000000001"},
      {"true", "true"},
  };
  for (const auto& c : cases) {
    const auto model = downloadModel(std::string(R"({"downloadUrl":)") + c.value + "}");
    EXPECT_EQ(model->downloadUrl, c.text) << c.value;
  }
}

TEST_F(CatalogueModel, FlagsTracksWhoseCacheFileExists) {
  // A cached file is named by id, dot and format, so a track without a format is looked for as
  // "7.". Only the mp3 of 1024 exists, so the same id as wav must stay unflagged.
  velvo_test::writeFile(cache.path() / "1024.mp3", "x");
  velvo_test::writeFile(cache.path() / "7.", "x");
  const auto model = searchModel(R"({"musics":[
      {"id":1024,"assetFormat":"mp3"},{"id":1024,"assetFormat":"wav"},
      {"id":7},{"id":-3,"assetFormat":"mp3"}]})");
  ASSERT_EQ(model->musics.size(), 4u);
  EXPECT_TRUE(model->musics[0].cached);
  EXPECT_FALSE(model->musics[1].cached);
  EXPECT_TRUE(model->musics[2].cached);  // no format: the name ends in "."
  EXPECT_FALSE(model->musics[3].cached);
}

// The flags come from one look at the music folder: only a regular file
// named by the cache path rule is a cached track, as the cache lists them.
TEST_F(CatalogueModel, OnlyRegularCacheFilesFlagTracks) {
  // The link gets a real file to point at: a check that followed links would find a regular file
  // and flag track 8.
  velvo_test::writeFile(cache.path() / "target", "x");
  // Wine makes no symbolic links: the link's row goes where none can be made.
  std::error_code linkError;
  // The error_code form reports a failure instead of throwing, and its result decides below
  // whether row 8 is tested.
  std::filesystem::create_symlink(cache.path() / "target", cache.path() / "8.mp3", linkError);
  // A directory that bears a track's exact file name, so a check by name alone would flag it.
  std::filesystem::create_directories(cache.path() / "9.mp3");
  // Names that begin like a cached track but carry a further ending must not count as tracks 10
  // and 11.
  velvo_test::writeFile(cache.path() / "10.mp3.tempfile", "x");
  velvo_test::writeFile(cache.path() / "11.mp3.lock", "x");
  velvo_test::writeFile(cache.path() / "12.mp3", "x");
  struct Row {
    std::int64_t id;
    bool cached;
  };
  // Row 12 is the one real cached file and proves that the lookup works at all; row 13 has nothing
  // on disk.
  const Row rows[] = {{8, false}, {9, false}, {10, false}, {11, false}, {12, true}, {13, false}};
  std::vector<Row> cases;
  for (const auto& row : rows) {
    // Without the link there would be no file for track 8, and its row would pass without showing
    // anything.
    if (row.id != 8 || !linkError) cases.push_back(row);
  }
  std::string list;
  for (const auto& c : cases) {
    list += (list.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(c.id) +
            R"(,"assetFormat":"mp3"})";
  }
  const auto model = searchModel(R"({"musics":[)" + list + "]}");
  ASSERT_EQ(model->musics.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(model->musics[i].cached, cases[i].cached) << "track " << cases[i].id;
  }
}

// A format from the answer that is not a plain extension could point the
// query anywhere; such entries are listed, never cached, never looked up.
TEST_F(CatalogueModel, UnsafeFormatsAreNeverLookedUp) {
  // These make the refusal visible: "5." joined with "mp3/x" or "a b" names a file that does
  // exist, so a lookup that skipped the format check would answer true.
  std::filesystem::create_directories(cache.path() / "5.mp3");
  velvo_test::writeFile(cache.path() / "5.mp3" / "x", "x");
  velvo_test::writeFile(cache.path() / "outside", "x");
  velvo_test::writeFile(cache.path() / "5.a b", "x");
  // Separators, dots, a colon, quotes, blanks and control characters are all refused, and so is a
  // letter outside ASCII.
  const char* unsafe[] = {"mp3/x", "mp3/../../outside", "..", "/../outside", "a\\b", "a:b",
                          "mp\"3", "a b", "mp3\n", "mp\x01", "\xC3\xA9"};
  for (const char* format : unsafe) {
    EXPECT_FALSE(velvo_cache::isPlainFormat(format)) << format;
    EXPECT_FALSE(velvo_cache::isCached(5, format)) << format;
  }
  const auto model = searchModel(R"({"musics":[{"id":5,"assetFormat":"mp3/x"},
      {"id":5,"assetFormat":"a b"}]})");
  // Both tracks stay in the list; a refused format costs an entry its flag, not its place.
  ASSERT_EQ(model->musics.size(), 2u);
  EXPECT_FALSE(model->musics[0].cached);
  EXPECT_FALSE(model->musics[1].cached);
  // The empty format has to pass, as tracks without one are cached under a name that ends in the
  // dot. Upper case and digits are accepted too.
  for (const char* plain : {"", "mp3", "WAV", "m4a", "flac"}) {
    EXPECT_TRUE(velvo_cache::isPlainFormat(plain)) << plain;
  }
}

}  // namespace
