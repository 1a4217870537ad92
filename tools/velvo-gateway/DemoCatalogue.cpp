/*
 * Builds the demo data in memory from a fixed table of seeds. Each seed becomes a track whose
 * melody is turned into frequencies and rendered to WAV bytes, and the collections then refer to
 * tracks by id. Tags start with a count of zero; the counts are filled in a second pass once the
 * entries of a kind are complete, separately for tracks and for collections. The lookups scan the
 * vectors and hand out pointers into them, so those pointers hold only while the vectors are
 * neither changed nor destroyed.
 */
#include "DemoCatalogue.h"

#include <map>
#include <utility>

#include "ToneWav.h"

namespace velvo_gateway {
namespace {

// Used both to render the audio and to fill DemoTrack::sampleRate, so the two cannot disagree.
constexpr int kSampleRate = 22050;

// Equal-tempered frequency of a note `semitones` away from A4.
double note(int semitones) {
  // One factor of the twelfth root of two per semitone: 12 gives about 880 and -12 about 220. At
  // most one of the loops runs, and for 0 neither does.
  double frequency = 440.0;
  for (int i = 0; i < semitones; ++i) frequency *= 1.0594630943592953;
  for (int i = 0; i > semitones; --i) frequency /= 1.0594630943592953;
  return frequency;
}

// The hand-written part of a track; the rest is derived in makeDemoCatalogue. The three tag lists
// hold codes that must be keys of tagNames.
struct TrackSeed {
  std::int64_t id;
  const char* title;
  const char* titleCn;
  const char* artist;
  const char* releaseDate;
  int bpm;
  bool vocal;
  std::vector<const char*> genres;
  std::vector<const char*> moods;
  std::vector<const char*> keywords;
  std::vector<int> melody;  // semitones from A4; 99 is a rest
  // Length of one melody entry, rests included: eight entries of 0.375 make a 3-second track.
  double noteSeconds;
};

// Tag codes and their display names.
const std::map<std::string, std::string>& tagNames() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. A new code has to be added here before a seed or collection can use it.
  static const std::map<std::string, std::string> names = {
      {"ambient", "Ambient"},     {"electronic", "Electronic"}, {"acoustic", "Acoustic"},
      {"jazz", "Jazz"},           {"lofi", "Lo-fi"},            {"orchestral", "Orchestral"},
      {"calm", "Calm"},           {"happy", "Happy"},           {"energetic", "Energetic"},
      {"dreamy", "Dreamy"},       {"tense", "Tense"},           {"warm", "Warm"},
      {"rain", "Rain"},           {"night", "Night"},           {"city", "City"},
      {"sunrise", "Sunrise"},     {"ocean", "Ocean"},           {"forest", "Forest"},
      {"study", "Study"},         {"game", "Game"},             {"travel", "Travel"},
      {"coffee", "Coffee"},       {"party", "Party"},           {"stream", "Live stream"},
  };
  return names;
}

const std::vector<TrackSeed>& trackSeeds() {
  // Ids must be distinct, because the lookup returns the first match. An id listed in a
  // collection's trackIds must stay in this table, since viewInspire dereferences what the lookup
  // returns.
  static const std::vector<TrackSeed> seeds = {
      {1001, "Morning Drizzle", "\xE6\x99\xA8\xE9\x9B\xA8", "Lena Fairweather", "2023-04-12", 72,
       false, {"ambient"}, {"calm", "dreamy"}, {"rain", "sunrise", "study"},
       {0, 3, 7, 10, 7, 3}, 0.5},
      {1002, "Neon Avenue", "\xE9\x9C\x93\xE8\x99\xB9\xE5\xA4\xA7\xE9\x81\x93", "Pixel Harbor",
       "2024-01-30", 128, false, {"electronic"}, {"energetic"}, {"city", "night", "party"},
       {0, 0, 12, 0, 7, 0, 10, 12}, 0.375},
      {1003, "Coffee at Nine", "\xE4\xB9\x9D\xE7\x82\xB9\xE5\x92\x96\xE5\x95\xA1", "The Saucers",
       "2022-09-05", 96, true, {"jazz", "acoustic"}, {"warm", "happy"}, {"coffee", "city"},
       {-5, -1, 2, 5, 2, -1}, 0.5},
      {1004, "Tide Pool", "\xE6\xBD\xAE\xE6\xB1\xA0", "Lena Fairweather", "2023-07-21", 60, false,
       {"ambient"}, {"calm"}, {"ocean", "study"}, {-12, -5, 0, 99, -12, -5}, 0.5},
      {1005, "Boss Stage", "\xE9\xA6\x96\xE9\xA2\x86\xE5\x85\xB3", "Pixel Harbor", "2024-05-02",
       150, false, {"electronic"}, {"tense", "energetic"}, {"game", "night"},
       {0, 1, 0, 1, 6, 5, 6, 5}, 0.375},
      {1006, "Paper Lanterns", "\xE7\xBA\xB8\xE7\x81\xAF\xE7\xAC\xBC", "Mei Sato", "2021-02-14",
       84, true, {"acoustic"}, {"warm", "dreamy"}, {"night", "travel"},
       {2, 4, 7, 9, 7, 4}, 0.5},
      {1007, "Study Loop No. 3", "\xE5\xAD\xA6\xE4\xB9\xA0\xE5\xBE\xAA\xE7\x8E\xAF\xE4\xB8\x89",
       "Beatnik Owl", "2023-11-08", 80, false, {"lofi"}, {"calm"}, {"study", "rain", "coffee"},
       {-3, 0, 4, 0, -3, 0, 4, 7}, 0.4},
      {1008, "Summit", "\xE9\xA1\xB6\xE5\xB3\xB0", "North Hall Ensemble", "2020-06-18", 110, false,
       {"orchestral"}, {"energetic", "happy"}, {"travel", "sunrise"},
       {-12, -5, 0, 4, 7, 12}, 0.6},
      {1009, "Forest Floor", "\xE6\x9E\x97\xE5\x9C\xB0", "Mei Sato", "2022-03-27", 66, false,
       {"acoustic", "ambient"}, {"calm", "dreamy"}, {"forest", "study"},
       {-7, -3, 0, -3, -7, 99}, 0.6},
      {1010, "Confetti", "\xE5\xBD\xA9\xE7\xBA\xB8", "The Saucers", "2024-08-09", 124, true,
       {"jazz", "electronic"}, {"happy", "energetic"}, {"party", "stream"},
       {0, 4, 7, 12, 7, 4, 0, 12}, 0.3},
      {1011, "Midnight Train", "\xE5\x8D\x88\xE5\xA4\x9C\xE5\x88\x97\xE8\xBD\xA6",
       "Beatnik Owl", "2021-12-01", 88, false, {"lofi", "jazz"}, {"dreamy", "warm"},
       {"night", "travel", "rain"}, {-2, 1, 5, 8, 5, 1}, 0.5},
      {1012, "Countdown", "\xE5\x80\x92\xE8\xAE\xA1\xE6\x97\xB6", "North Hall Ensemble",
       "2023-12-31", 140, false, {"orchestral", "electronic"}, {"tense"}, {"game", "stream"},
       {7, 5, 3, 2, 0, 99, 0, 12}, 0.35},
  };
  return seeds;
}

std::vector<DemoTag> tags(const std::vector<const char*>& codes) {
  std::vector<DemoTag> result;
  // at() throws std::out_of_range for an unknown code, so a mistyped tag stops the construction of
  // the catalogue instead of yielding a tag without a name. The 0 is replaced later by countTags.
  for (const char* code : codes) result.push_back({code, tagNames().at(code), 0});
  return result;
}

// Sets every tag's count to the number of entries of `lists` that carry it.
template <typename Entries, typename Lists>
void countTags(Entries& entries, Lists lists) {
  // Two passes are needed because every entry holds its own copy of a tag, and a total is known
  // only after the last entry. The tracks 1001, 1007 and 1011 carry "rain", so each of their
  // copies ends with count 3. A code listed twice in one entry would count twice.
  std::map<std::string, std::int64_t> counts;
  for (auto& entry : entries) {
    // The callable returns pointers to the entry's own vectors, so the second pass writes into the
    // entry and not into a copy.
    for (auto* list : lists(entry)) {
      for (const DemoTag& tag : *list) ++counts[tag.code];
    }
  }
  for (auto& entry : entries) {
    for (auto* list : lists(entry)) {
      for (DemoTag& tag : *list) tag.count = counts[tag.code];
    }
  }
}

}  // namespace

const DemoTrack* DemoCatalogue::track(std::int64_t id) const {
  for (const DemoTrack& entry : tracks) {
    // The address of the element in the vector, not of a copy; an unknown id falls through to
    // nullptr, which callers must test.
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

const DemoCollection* DemoCatalogue::collection(std::int64_t id) const {
  for (const DemoCollection& entry : collections) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

DemoCatalogue makeDemoCatalogue() {
  DemoCatalogue catalogue;
  for (const TrackSeed& seed : trackSeeds()) {
    DemoTrack track;
    track.id = seed.id;
    track.resId = "VM-" + std::to_string(seed.id);
    track.title = seed.title;
    track.titleCn = seed.titleCn;
    track.artist = seed.artist;
    track.releaseDate = seed.releaseDate;
    track.bpm = seed.bpm;
    track.vocal = seed.vocal;
    track.genres = tags(seed.genres);
    track.moods = tags(seed.moods);
    track.keywords = tags(seed.keywords);
    std::vector<double> notes;
    // A rest goes in as frequency 0.0. Passed through note(), 99 would become a tone of about 134
    // kHz.
    for (int semitones : seed.melody) notes.push_back(semitones == 99 ? 0.0 : note(semitones));
    track.wav = toneWav(notes, seed.noteSeconds, kSampleRate);
    // Adding 0.5 before the cut rounds to the nearest second: six notes of 0.6 are 3.6 and give 4,
    // eight of 0.3 are 2.4 and give 2. Rests are entries of `notes` too, so they count towards the
    // length.
    track.seconds = static_cast<int>(notes.size() * seed.noteSeconds + 0.5);
    track.sampleRate = kSampleRate;
    // Moved so that the WAV bytes are not copied; `track` is made afresh for the next seed.
    catalogue.tracks.push_back(std::move(track));
  }
  // Must follow the loop, as a count depends on the whole list. Genres, moods and keywords share
  // one tally per code.
  countTags(catalogue.tracks, [](DemoTrack& t) {
    return std::vector<std::vector<DemoTag>*>{&t.genres, &t.moods, &t.keywords};
  });

  // The order of the track ids is the order in which viewInspire lists them. Tags here are counted
  // among collections alone: "rain" gets 1, although three tracks carry it.
  catalogue.collections = {
      {101, "Rainy Day Stream", "Soft tracks for a quiet room while it pours outside",
       "2024-02-01 10:00:00", "2024-06-12 18:30:00", tags({"rain", "calm", "study"}),
       {1001, 1007, 1004, 1011, 1009}},
      {102, "Game Night", "High energy for speedruns and boss fights",
       "2024-03-15 20:00:00", "2024-08-20 21:15:00", tags({"game", "energetic", "party"}),
       {1005, 1002, 1012, 1010}},
      {103, "Café Corner", "Warm acoustic and jazz for chatting with the room",
       "2023-12-24 09:00:00", "2024-05-05 08:45:00", tags({"coffee", "warm", "acoustic"}),
       {1003, 1006, 1011, 1007, 1009, 1008}},
  };
  countTags(catalogue.collections,
            [](DemoCollection& c) { return std::vector<std::vector<DemoTag>*>{&c.tags}; });
  return catalogue;
}

}  // namespace velvo_gateway
