// path and cache: what the music cache holds, and removing from it.
#include <cstdio>

#include <velvomusic/host/FileHelper.h>
#include <velvomusic/host/StringConvert.h>

#include "CacheListing.h"
#include "Commands.h"
#include "ExitCode.h"
#include "TextTable.h"

namespace velvo_cli {
namespace {

bool removeFile(const std::string& path) {
  return util::FileHelper::removeFile(util::stringToWString(path));
}

std::string notCached(std::int64_t id, const std::string& format) {
  return "track " + std::to_string(id) + " is not cached as " + format;
}

}  // namespace

int runPath(Session& session, std::int64_t id, const std::string& format) {
  const std::string path = session.wrapper().localMusicPath(id, format);
  if (path.empty()) return session.fail("path", notCached(id, format));
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["id"] = static_cast<Json::Int64>(id);
    document["format"] = format;
    document["path"] = path;
    session.printJson(document);
  } else {
    std::printf("%s\n", path.c_str());
  }
  return kExitOk;
}

int runCacheList(Session& session) {
  const std::string directory = VelvoMusicWrapper::workDirectory();
  const std::vector<CachedTrack> tracks = listCache(directory);
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["directory"] = directory;
    document["tracks"] = Json::Value(Json::arrayValue);
    for (const CachedTrack& track : tracks) {
      Json::Value entry(Json::objectValue);
      entry["id"] = static_cast<Json::Int64>(track.id);
      entry["format"] = track.format;
      entry["size"] = static_cast<Json::UInt64>(track.size);
      entry["path"] = track.path;
      document["tracks"].append(entry);
    }
    session.printJson(document);
    return kExitOk;
  }
  TextTable table({"ID", "FORMAT", "SIZE"});
  for (const CachedTrack& track : tracks) {
    table.add({std::to_string(track.id), track.format, std::to_string(track.size)});
  }
  std::printf("%s", table.text().c_str());
  std::printf("%zu track%s in %s\n", tracks.size(), tracks.size() == 1 ? "" : "s",
              directory.c_str());
  return kExitOk;
}

int runCacheRemove(Session& session, std::int64_t id, const std::string& format) {
  const std::string path = session.wrapper().localMusicPath(id, format);
  if (path.empty()) return session.fail("cache remove", notCached(id, format));
  if (!removeFile(path)) return session.fail("cache remove", "cannot remove " + path);
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["removed"].append(path);
    session.printJson(document);
  } else {
    std::printf("removed %s\n", path.c_str());
  }
  return kExitOk;
}

int runCacheClear(Session& session) {
  const std::string directory = VelvoMusicWrapper::workDirectory();
  std::vector<std::string> paths;
  for (const CachedTrack& track : listCache(directory)) paths.push_back(track.path);
  for (const std::string& leftover : leftoverTemporaryFiles(directory)) paths.push_back(leftover);

  Json::Value removed(Json::arrayValue);
  std::vector<std::string> kept;
  for (const std::string& path : paths) {
    if (removeFile(path)) removed.append(path);
    else kept.push_back(path);
  }
  if (!kept.empty()) return session.fail("cache clear", "cannot remove " + kept.front());
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["directory"] = directory;
    document["removed"] = removed;
    session.printJson(document);
  } else {
    std::printf("removed %u files from %s\n", removed.size(), directory.c_str());
  }
  return kExitOk;
}

}  // namespace velvo_cli
