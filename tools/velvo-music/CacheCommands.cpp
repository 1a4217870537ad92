// path and cache: what the music cache holds, and removing from it, through
// the library's cache operations.
#include <cstdio>
#include <ctime>

#include "Commands.h"
#include "ExitCode.h"
#include "TextTable.h"

namespace velvo_cli {
namespace {

// Shared by `path` and `cache remove`, so both word this failure alike.
std::string notCached(std::int64_t id, const std::string& format) {
  return "track " + std::to_string(id) + " is not cached as " + format;
}

// "YYYY-MM-DD hh:mm:ss" in UTC.
std::string utcText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  const std::tm* parts = std::gmtime(&time);
  // gmtime returns null when the year does not fit its type; the table then shows "-" in place of
  // a date.
  if (parts == nullptr) return "-";
  // The usual text takes 19 characters and a terminator; 32 leaves room for years of more than
  // four digits.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", parts);
  return text;
}

}  // namespace

// Picks the format a command works on. A given one is returned as it is, without a look at the
// cache, so callers must still handle a track that is not cached in it. Otherwise the track's
// cached formats decide: exactly one is used, none or several is a failure. That failure is
// reported here, so a caller that gets nothing back just returns its exit code.
std::optional<std::string> formatFor(Session& session, const std::string& command, std::int64_t id,
                                     const std::string& given) {
  if (!given.empty()) return given;
  session.wrapper();  // the cache is the one of the wrapper's work directory
  std::vector<std::string> formats;
  for (const CachedMusic& track : VelvoMusicWrapper::cachedMusic()) {
    if (track.id == id) formats.push_back(track.format);
  }
  if (formats.size() == 1) return formats.front();
  if (formats.empty()) {
    session.fail(command, "track " + std::to_string(id) + " is not cached in any format");
    return std::nullopt;
  }
  std::string list;
  // The separator goes before every format but the first: "flac" and "mp3" become "flac, mp3".
  for (const std::string& format : formats) list += (list.empty() ? "" : ", ") + format;
  session.fail(command, "track " + std::to_string(id) + " is cached in " + std::to_string(formats.size()) +
                            " formats (" + list + "): give one with --format");
  return std::nullopt;
}

// Prints the bare path in text mode, so a script can use the output directly. An empty path from
// the wrapper means that the track is not cached in that format.
int runPath(Session& session, std::int64_t id, const std::string& givenFormat) {
  const std::optional<std::string> format = formatFor(session, "path", id, givenFormat);
  if (!format) return kExitFailed;
  const std::string path = session.wrapper().localMusicPath(id, *format);
  if (path.empty()) return session.fail("path", notCached(id, *format));
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["id"] = static_cast<Json::Int64>(id);
    document["format"] = *format;
    document["path"] = path;
    session.printJson(document);
  } else {
    std::printf("%s\n", path.c_str());
  }
  return kExitOk;
}

int runCacheList(Session& session) {
  // Called for its effect: the static calls below work on the directory that the wrapper sets up.
  session.wrapper();
  const std::string directory = VelvoMusicWrapper::workDirectory();
  const std::vector<CachedMusic> tracks = VelvoMusicWrapper::cachedMusic();
  std::int64_t total = 0;
  // Summed before the output splits, so JSON and table report the same total.
  for (const CachedMusic& track : tracks) total += track.bytes;
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["directory"] = directory;
    document["totalSize"] = static_cast<Json::Int64>(total);
    // Set to an array explicitly, so an empty cache prints [] and not null.
    document["tracks"] = Json::Value(Json::arrayValue);
    for (const CachedMusic& track : tracks) {
      Json::Value entry(Json::objectValue);
      entry["id"] = static_cast<Json::Int64>(track.id);
      entry["format"] = track.format;
      entry["size"] = static_cast<Json::Int64>(track.bytes);
      // JSON carries the time as plain seconds, while the table shows it as UTC text.
      entry["lastUsed"] = static_cast<Json::Int64>(track.lastUsed);
      entry["path"] = track.path;
      document["tracks"].append(entry);
    }
    session.printJson(document);
    return kExitOk;
  }
  TextTable table({"ID", "FORMAT", "SIZE", "LAST USED (UTC)"});
  for (const CachedMusic& track : tracks) {
    table.add({std::to_string(track.id), track.format, std::to_string(track.bytes), utcText(track.lastUsed)});
  }
  std::printf("%s", table.text().c_str());
  std::printf("%zu track%s, %lld bytes, in %s\n", tracks.size(), tracks.size() == 1 ? "" : "s",
              static_cast<long long>(total), directory.c_str());
  return kExitOk;
}

// Removes one cached track in one format. The path is looked up before the removal for two
// reasons: it tells "not cached" apart from "cannot be removed", and the messages need it after
// the file is gone.
int runCacheRemove(Session& session, std::int64_t id, const std::string& givenFormat) {
  const std::optional<std::string> format = formatFor(session, "cache remove", id, givenFormat);
  if (!format) return kExitFailed;
  const std::string path = session.wrapper().localMusicPath(id, *format);
  if (path.empty()) return session.fail("cache remove", notCached(id, *format));
  if (!VelvoMusicWrapper::removeCachedMusic(id, *format)) {
    return session.fail("cache remove", "cannot remove " + path + ": it is being downloaded or played, or the system refused");
  }
  if (session.json()) {
    Json::Value document(Json::objectValue);
    // Appending to a new member turns it into an array, so "removed" is a list of paths here,
    // whereas `cache clear` prints a count under the same name.
    document["removed"].append(path);
    session.printJson(document);
  } else {
    std::printf("removed %s\n", path.c_str());
  }
  return kExitOk;
}

// Clears the cache and reports both what went and what stayed. Tracks that stay do not make the
// command fail: it still returns kExitOk.
int runCacheClear(Session& session) {
  session.wrapper();
  const std::string directory = VelvoMusicWrapper::workDirectory();
  const int removed = VelvoMusicWrapper::clearCache();
  // Counted after the clearing, so it covers just the tracks still listed. It comes from a new
  // listing and is not derived from `removed`.
  const std::size_t kept = VelvoMusicWrapper::cachedMusic().size();
  if (session.json()) {
    Json::Value document(Json::objectValue);
    document["directory"] = directory;
    document["removed"] = removed;
    document["kept"] = static_cast<Json::UInt64>(kept);
    session.printJson(document);
  } else {
    std::printf("removed %d file%s from %s", removed, removed == 1 ? "" : "s", directory.c_str());
    // Left out when nothing stayed. With three files removed and one track left, the line ends ";
    // kept 1 track in use".
    if (kept > 0) std::printf("; kept %zu track%s in use", kept, kept == 1 ? "" : "s");
    std::printf("\n");
  }
  return kExitOk;
}

}  // namespace velvo_cli
