/*
 * Turns the demo catalogue's tracks and collections into JSON objects, one member at a time. Both
 * kinds pass their tags through the same helper, and a track's preview address comes from
 * mediaUrl, so listings and other callers of that function agree on the address.
 */
#include "CatalogueJson.h"

namespace velvo_gateway {
namespace {

Json::Value tagsJson(const std::vector<DemoTag>& tags) {
  // Starting from an array value makes a record without tags come out as [] rather than null.
  Json::Value list(Json::arrayValue);
  for (const DemoTag& tag : tags) {
    Json::Value entry(Json::objectValue);
    entry["code"] = tag.code;
    entry["count"] = static_cast<Json::Int64>(tag.count);
    entry["name"] = tag.name;
    list.append(entry);
  }
  return list;
}

}  // namespace

std::string mediaUrl(const DemoTrack& track, const std::string& mediaBase) {
  return mediaBase + "/media/" + std::to_string(track.id) + ".wav";
}

Json::Value trackJson(const DemoTrack& track, const std::string& mediaBase) {
  Json::Value entry(Json::objectValue);
  entry["id"] = static_cast<Json::Int64>(track.id);
  entry["resId"] = track.resId;
  entry["duration"] = track.seconds;
  entry["displayTitle"] = track.title;
  entry["displayTitleCn"] = track.titleCn;
  entry["assetFormat"] = "wav";
  entry["displayArtistFullname"] = track.artist;
  entry["originalResourceReleaseDate"] = track.releaseDate;
  entry["ossPreview"] = mediaUrl(track, mediaBase);
  // Sent as empty strings, which keeps the members present in every track.
  entry["ossMp3"] = "";
  entry["ossWaveJpg"] = "";
  entry["bpm"] = track.bpm;
  entry["size"] = static_cast<int>(track.wav.size());
  entry["hz"] = track.sampleRate;
  entry["musicType"] = track.vocal ? 2 : 1;
  entry["genres"] = tagsJson(track.genres);
  entry["keywords"] = tagsJson(track.keywords);
  entry["moods"] = tagsJson(track.moods);
  return entry;
}

Json::Value collectionJson(const DemoCollection& collection) {
  Json::Value entry(Json::objectValue);
  entry["id"] = static_cast<Json::Int64>(collection.id);
  entry["title"] = collection.title;
  entry["caption"] = collection.caption;
  entry["ossImage"] = "";
  entry["createdTime"] = collection.createdTime;
  entry["updatedTime"] = collection.updatedTime;
  entry["tags"] = tagsJson(collection.tags);
  return entry;
}

}  // namespace velvo_gateway
