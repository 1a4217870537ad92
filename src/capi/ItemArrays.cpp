/*
 * Lays the library's C++ lists of tags, tracks and inspire items out as C records plus an array of
 * pointers to them, the form a host callable receives. Each constructor fills its records in one
 * pass and takes their addresses in a second, once the records vector has stopped growing. Track
 * and inspire records reach their tags through nested tag arrays owned by the same object. No text
 * is copied: the records point into the strings of the source list, so both that list and the
 * array object have to outlive every use.
 */
#include "capi/ItemArrays.h"

namespace velvo_capi {

TagArray::TagArray(const std::vector<TagItem>& tags) {
  records_.reserve(tags.size());
  for (const TagItem& tag : tags) {
    velvo_tag_item item{};
    item.struct_size = sizeof(velvo_tag_item);
    item.code = tag.code.c_str();
    item.count = tag.count;
    item.name = tag.name.c_str();
    records_.push_back(item);
  }
  // Every record is in place before any pointer to one is taken.
  pointers_.reserve(records_.size());
  for (const velvo_tag_item& record : records_) pointers_.push_back(&record);
}

MusicItemArray::MusicItemArray(const std::vector<MusicItem>& musics) {
  // Three tag arrays per track: two tracks give six entries, in the order genres, keywords, moods,
  // track by track. Each record takes data() and size() right after the push, while back() is
  // still the array just made.
  tags_.reserve(musics.size() * 3);
  records_.reserve(musics.size());
  for (const MusicItem& music : musics) {
    velvo_music_item item{};
    item.struct_size = sizeof(velvo_music_item);
    item.id = music.id;
    item.resId = music.resId.c_str();
    item.duration = music.duration;
    item.displayTitle = music.displayTitle.c_str();
    item.displayTitleCn = music.displayTitleCn.c_str();
    item.assetFormat = music.assetFormat.c_str();
    item.displayArtistFullname = music.displayArtistFullname.c_str();
    item.originalResourceReleaseDate = music.originalResourceReleaseDate.c_str();
    item.ossPreview = music.ossPreview.c_str();
    item.ossMp3 = music.ossMp3.c_str();
    item.ossWaveJpg = music.ossWaveJpg.c_str();
    item.bpm = music.bpm;
    item.size = music.size;
    item.hz = music.hz;
    item.musicType = music.musicType;
    // Each tag array lives on the heap, so its pointers stay where they are
    // while tags_ grows.
    tags_.push_back(std::make_unique<TagArray>(music.genres));
    item.genres = tags_.back()->data();
    item.genreCount = tags_.back()->size();
    tags_.push_back(std::make_unique<TagArray>(music.keywords));
    item.keywords = tags_.back()->data();
    item.keywordCount = tags_.back()->size();
    tags_.push_back(std::make_unique<TagArray>(music.moods));
    item.moods = tags_.back()->data();
    item.moodCount = tags_.back()->size();
    item.cached = music.cached ? 1 : 0;
    records_.push_back(item);
  }
  pointers_.reserve(records_.size());
  for (const velvo_music_item& record : records_) pointers_.push_back(&record);
}

InspireItemArray::InspireItemArray(const std::vector<InspireItem>& inspires) {
  tags_.reserve(inspires.size());
  records_.reserve(inspires.size());
  for (const InspireItem& inspire : inspires) {
    velvo_inspire_item item{};
    item.struct_size = sizeof(velvo_inspire_item);
    item.id = inspire.id;
    item.title = inspire.title.c_str();
    item.caption = inspire.caption.c_str();
    item.ossImage = inspire.ossImage.c_str();
    item.createdTime = inspire.createdTime.c_str();
    item.updatedTime = inspire.updatedTime.c_str();
    tags_.push_back(std::make_unique<TagArray>(inspire.tags));
    // An inspire item without tags gets a null pointer here and a tagCount of 0, because data()
    // answers null for an empty array.
    item.tags = tags_.back()->data();
    item.tagCount = tags_.back()->size();
    records_.push_back(item);
  }
  pointers_.reserve(records_.size());
  for (const velvo_inspire_item& record : records_) pointers_.push_back(&record);
}

}  // namespace velvo_capi
