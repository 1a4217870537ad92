/*
 * Turns the library's result items into JSON objects field by field, with tag lists nested through
 * one shared helper. Empty fields are written too, so a script sees the same members for each item
 * of a kind.
 */
#include "ItemJson.h"

namespace velvo_cli {
namespace {

// Starts as an array, so an item without tags gives [] rather than null.
Json::Value tagsJson(const std::vector<TagItem>& tags) {
  Json::Value list(Json::arrayValue);
  for (const TagItem& tag : tags) {
    Json::Value entry(Json::objectValue);
    entry["code"] = tag.code;
    entry["count"] = static_cast<Json::Int64>(tag.count);
    entry["name"] = tag.name;
    list.append(entry);
  }
  return list;
}

}  // namespace

Json::Value musicJson(const MusicItem& item) {
  Json::Value entry(Json::objectValue);
  // The cast picks jsoncpp's 64-bit constructor, whatever integer type the field has.
  entry["id"] = static_cast<Json::Int64>(item.id);
  entry["resId"] = item.resId;
  entry["duration"] = item.duration;
  entry["displayTitle"] = item.displayTitle;
  entry["displayTitleCn"] = item.displayTitleCn;
  entry["assetFormat"] = item.assetFormat;
  entry["displayArtistFullname"] = item.displayArtistFullname;
  entry["originalResourceReleaseDate"] = item.originalResourceReleaseDate;
  entry["ossPreview"] = item.ossPreview;
  entry["ossMp3"] = item.ossMp3;
  entry["ossWaveJpg"] = item.ossWaveJpg;
  entry["bpm"] = item.bpm;
  entry["size"] = item.size;
  entry["hz"] = item.hz;
  entry["musicType"] = item.musicType;
  entry["genres"] = tagsJson(item.genres);
  entry["keywords"] = tagsJson(item.keywords);
  entry["moods"] = tagsJson(item.moods);
  entry["cached"] = item.cached;
  return entry;
}

Json::Value inspireJson(const InspireItem& item) {
  // jsoncpp keeps members sorted by name, so the order of these assignments does not show in the
  // output.
  Json::Value entry(Json::objectValue);
  entry["id"] = static_cast<Json::Int64>(item.id);
  entry["title"] = item.title;
  entry["caption"] = item.caption;
  entry["ossImage"] = item.ossImage;
  entry["createdTime"] = item.createdTime;
  entry["updatedTime"] = item.updatedTime;
  entry["tags"] = tagsJson(item.tags);
  return entry;
}

}  // namespace velvo_cli
