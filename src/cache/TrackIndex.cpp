#include "cache/TrackIndex.h"

#include <atomic>
#include <mutex>

#include <velvomusic/host/StringConvert.h>

#include "cache/CachePath.h"
#include "platform/DirectoryFiles.h"

namespace velvo_cache {
namespace {

// The list kept, and what it was read at. Touched by every thread that
// builds an answer. Never destroyed: a worker may build one while the
// process exits.
struct Index {
  std::mutex guard;
  std::string directory;
  velvo_platform::FolderStamp stamp;
  std::shared_ptr<const TrackKeys> tracks;  // null: nothing kept
  std::atomic<std::uint64_t> listings{0};
  std::atomic<std::int64_t> settleNanoseconds{2000000000};

  static Index& process() {
    static Index* const index = new Index();
    return *index;
  }
};

std::int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::shared_ptr<const TrackKeys> listTracks(const std::wstring& folder) {
  auto tracks = std::make_shared<TrackKeys>();
  for (const std::string& name : velvo_platform::listRegularFileNames(folder)) {
    if (const auto track = cacheNameOf(name)) tracks->emplace(track->id, track->format);
  }
  return tracks;
}

}  // namespace

std::shared_ptr<const TrackKeys> tracksInMusicFolder() {
  static const std::shared_ptr<const TrackKeys> none = std::make_shared<const TrackKeys>();
  const std::string directory = musicDirectory();
  if (directory.empty()) return none;
  const std::wstring folder = util::stringToWString(directory);
  Index& index = Index::process();
  // The clock first: a change made after this instant is newer than it.
  const std::int64_t startedAt = nowNanoseconds();
  velvo_platform::FolderStamp before;
  if (!velvo_platform::folderStamp(folder, before)) return none;
  {
    std::lock_guard<std::mutex> lock(index.guard);
    if (index.tracks != nullptr && index.directory == directory && index.stamp == before) return index.tracks;
  }
  index.listings.fetch_add(1, std::memory_order_relaxed);
  std::shared_ptr<const TrackKeys> tracks = listTracks(folder);
  velvo_platform::FolderStamp after;
  const bool stamped = velvo_platform::folderStamp(folder, after);
  // Kept only when nothing moved during the listing and the last change is
  // older than the settle time, so that no later change can share its stamp.
  const std::int64_t settle = index.settleNanoseconds.load(std::memory_order_relaxed);
  const bool settled = startedAt - before.modified >= settle && startedAt - before.changed >= settle;
  std::lock_guard<std::mutex> lock(index.guard);
  if (stamped && after == before && settled) {
    index.directory = directory;
    index.stamp = before;
    index.tracks = tracks;
  } else if (index.directory != directory || index.stamp != before) {
    index.tracks.reset();
  }
  return tracks;
}

std::uint64_t trackIndexListings() { return Index::process().listings.load(std::memory_order_relaxed); }

void setTrackIndexSettleTime(std::chrono::milliseconds settle) {
  Index::process().settleNanoseconds.store(
      std::chrono::duration_cast<std::chrono::nanoseconds>(settle).count(), std::memory_order_relaxed);
}

}  // namespace velvo_cache
