/*
 * Builds C records over C++ lists without copying any text. Tag arrays are filled first and kept
 * in the object, then each item record is given pointers into them and into the source list. The
 * source must therefore stay alive and unchanged while the records are read.
 */
#include "capi/ItemArrays.h"

namespace velvo_capi {
namespace {

std::vector<velvo_tag_item> tagArray(const std::vector<TagItem>& tags) {
  std::vector<velvo_tag_item> out;
  out.reserve(tags.size());
  // The reference matters: c_str() of a loop copy would dangle as soon as the iteration ends.
  for (const TagItem& tag : tags) {
    // The empty braces zero the record, so a member that is not assigned below reads as 0 or null.
    velvo_tag_item item{};
    item.struct_size = sizeof(velvo_tag_item);
    item.code = tag.code.c_str();
    item.count = tag.count;
    item.name = tag.name.c_str();
    out.push_back(item);
  }
  return out;
}

// Gives null for an empty list, as data() does for the item arrays, since an empty vector's own
// data() need not be null.
const velvo_tag_item* first(const std::vector<velvo_tag_item>& tags) {
  return tags.empty() ? nullptr : tags.data();
}

}  // namespace

MusicItemArray::MusicItemArray(const std::vector<MusicItem>& musics) {
  // The tag arrays are all made before any record points at them, so no
  // reallocation moves one under a pointer.
  tags_.reserve(musics.size() * 3);
  // The order of these three pushes is the layout the second loop reads: item i owns slots i * 3
  // to i * 3 + 2. For i = 2 these are 6 for genres, 7 for keywords and 8 for moods.
  for (const MusicItem& music : musics) {
    tags_.push_back(tagArray(music.genres));
    tags_.push_back(tagArray(music.keywords));
    tags_.push_back(tagArray(music.moods));
  }
  items_.reserve(musics.size());
  for (std::size_t i = 0; i < musics.size(); ++i) {
    const MusicItem& music = musics[i];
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
    item.genres = first(tags_[i * 3]);
    item.genreCount = tags_[i * 3].size();
    item.keywords = first(tags_[i * 3 + 1]);
    item.keywordCount = tags_[i * 3 + 1].size();
    item.moods = first(tags_[i * 3 + 2]);
    item.moodCount = tags_[i * 3 + 2].size();
    item.cached = music.cached ? 1 : 0;
    items_.push_back(item);
  }
}

// Here an item has a single tag list, so slot i belongs to item i.
InspireItemArray::InspireItemArray(const std::vector<InspireItem>& inspires) {
  tags_.reserve(inspires.size());
  for (const InspireItem& inspire : inspires) tags_.push_back(tagArray(inspire.tags));
  items_.reserve(inspires.size());
  for (std::size_t i = 0; i < inspires.size(); ++i) {
    const InspireItem& inspire = inspires[i];
    velvo_inspire_item item{};
    item.struct_size = sizeof(velvo_inspire_item);
    item.id = inspire.id;
    item.title = inspire.title.c_str();
    item.caption = inspire.caption.c_str();
    item.ossImage = inspire.ossImage.c_str();
    item.createdTime = inspire.createdTime.c_str();
    item.updatedTime = inspire.updatedTime.c_str();
    item.tags = first(tags_[i]);
    item.tagCount = tags_[i].size();
    items_.push_back(item);
  }
}

}  // namespace velvo_capi
