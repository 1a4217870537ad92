/*
 * Turns the data of a track list into MusicItem values, for searches and for the tracks of one
 * collection alike. dataShape names what the parser builds; parseData walks the list's text
 * through readEntryList, which calls readTrack for an entry and charges trackFootprint against the
 * budget. The tracks of one answer share a single CachedTracksNow, which parseData owns and
 * readTrack fills on first use.
 */
#include "service/MusicSearchModel.h"

#include <optional>

#include "cache/CachedTrack.h"
#include "service/EntryList.h"
#include "service/JsonRead.h"
#include "service/TagList.h"

using namespace velvo_service;

namespace {

// `cached` is read once per answer, on its first track.
MusicItem readTrack(const Json::Value& entry, std::optional<velvo_cache::CachedTracksNow>& cached) {
  MusicItem item;
  assign(item.id, readInt64(memberOf(entry, "id")));
  assign(item.resId, readString(memberOf(entry, "resId")));
  assign(item.duration, readInt(memberOf(entry, "duration")));
  assign(item.displayTitle, readString(memberOf(entry, "displayTitle")));
  assign(item.displayTitleCn, readString(memberOf(entry, "displayTitleCn")));
  assign(item.assetFormat, readString(memberOf(entry, "assetFormat")));
  assign(item.displayArtistFullname, readString(memberOf(entry, "displayArtistFullname")));
  assign(item.originalResourceReleaseDate,
         readString(memberOf(entry, "originalResourceReleaseDate")));
  assign(item.ossPreview, readString(memberOf(entry, "ossPreview")));
  assign(item.ossMp3, readString(memberOf(entry, "ossMp3")));
  assign(item.ossWaveJpg, readString(memberOf(entry, "ossWaveJpg")));
  assign(item.bpm, readInt(memberOf(entry, "bpm")));
  assign(item.size, readInt(memberOf(entry, "size")));
  assign(item.hz, readInt(memberOf(entry, "hz")));
  assign(item.musicType, readInt(memberOf(entry, "musicType")));
  // Made here rather than in parseData, so an answer without tracks never creates it.
  if (!cached) cached.emplace();
  // Looks the track up by id and format, so both must be read before this line; otherwise the
  // lookup would use their initial values.
  item.cached = cached->contains(item.id, item.assetFormat);
  item.genres = readTagList(memberOf(entry, "genres"), TagCount::Int64);
  item.keywords = readTagList(memberOf(entry, "keywords"), TagCount::Int64);
  item.moods = readTagList(memberOf(entry, "moods"), TagCount::Int64);
  return item;
}

// Covers the item itself and the heap behind its texts and tags. A text of capacity 15 adds
// nothing, one of capacity 40 adds 41 bytes. A new text or list field in MusicItem needs a term
// here, or the budget undercounts.
std::size_t trackFootprint(const MusicItem& item) {
  return sizeof(MusicItem) + textFootprint(item.resId) + textFootprint(item.displayTitle) +
         textFootprint(item.displayTitleCn) + textFootprint(item.assetFormat) +
         textFootprint(item.displayArtistFullname) + textFootprint(item.originalResourceReleaseDate) +
         textFootprint(item.ossPreview) + textFootprint(item.ossMp3) + textFootprint(item.ossWaveJpg) +
         tagsFootprint(item.genres) + tagsFootprint(item.keywords) + tagsFootprint(item.moods);
}

}  // namespace

void MusicSearchModel::parseData(Json::Value data) {
  std::optional<velvo_cache::CachedTracksNow> cached;
  // The lambda may hold cached by reference because the whole list is read before this call
  // returns. A 1 MiB answer gets the 8 MiB minimum budget, a 3 MiB answer gets 12 MiB.
  readEntryList(entries, data, total, musics,
                [&cached](const Json::Value& entry) { return readTrack(entry, cached); },
                trackFootprint, keepBudget());
}

const AnswerShape* MusicSearchModel::dataShape() const {
  static const AnswerShape& track = keptShape([] {
    // Keep these names in step with readTrack: a member read there but not named here is not
    // built, so it reads as absent and its field silently keeps the initial value.
    AnswerShape shape = leafObject({"id", "resId", "duration", "displayTitle", "displayTitleCn",
                                    "assetFormat", "displayArtistFullname",
                                    "originalResourceReleaseDate", "ossPreview", "ossMp3",
                                    "ossWaveJpg", "bpm", "size", "hz", "musicType"});
    for (const char* tags : {"genres", "keywords", "moods"}) shape.members[tags] = &tagListShape();
    return shape;
  }());
  static const AnswerShape& data = keptShape([] {
    AnswerShape shape = leafObject({"total"});
    static AnswerShape& list = *new AnswerShape();  // never destroyed, as keptShape
    list.kind = AnswerShape::Kind::Entries;
    list.element = &track;
    shape.members["musics"] = &list;
    return shape;
  }());
  return &data;
}
