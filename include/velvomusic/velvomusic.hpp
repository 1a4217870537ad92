#pragma once

// A C++ face over the C interface (velvomusic.h), compiled by the host's
// own compiler and standard library: the records and callables are those
// of the exported class (MusicItem, MusicListCallback, ...), built by the
// host, and only C types cross into the library. Use it where the host's
// toolchain is not the library's (MSVC against a MinGW build, libc++
// against libstdc++); a host of the library's own toolchain may use
// VelvoMusicWrapper directly.
//
// velvomusic::c::Wrapper owns one handle (RAII, move-only) and has the
// class's operations under the class's names; the class's static members
// are its static members. Threads and lifetimes are the class's. A host
// callable that throws has its exception dropped at the edge: nothing may
// unwind into the library.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "api/CachedMusic.h"
#include "api/GatewayConfig.h"
#include "api/GatewayFileResult.h"
#include "api/GatewayInfo.h"
#include "api/MusicCallbacks.h"
#include "api/MusicSearchParams.h"
#include "api/PlayResult.h"
#include "api/PlaybackState.h"
#include "platform/PlaybackNotification.h"
#include "velvomusic.h"

namespace velvomusic {
namespace c {

namespace detail {

inline std::string text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

// Owns what the library allocated and frees it with the library's own
// call, also when copying out of it throws.
template <typename T, void(VELVO_CALL* Release)(T*)>
struct Releaser {
  void operator()(T* p) const { Release(p); }
};
template <typename T, void(VELVO_CALL* Release)(T*)>
using Owned = std::unique_ptr<T, Releaser<T, Release>>;

// A text the library allocated, taken over and freed.
inline std::string takeText(char* value) {
  const Owned<char, velvo_string_free> owned(value);
  return text(owned.get());
}

inline std::vector<TagItem> tags(const velvo_tag_item* items, std::size_t count) {
  std::vector<TagItem> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    TagItem tag;
    tag.code = text(items[i].code);
    tag.count = items[i].count;
    tag.name = text(items[i].name);
    out.push_back(std::move(tag));
  }
  return out;
}

inline std::vector<MusicItem> musics(const velvo_music_item* items, std::size_t count) {
  std::vector<MusicItem> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const velvo_music_item& in = items[i];
    MusicItem item;
    item.id = in.id;
    item.resId = text(in.resId);
    item.duration = in.duration;
    item.displayTitle = text(in.displayTitle);
    item.displayTitleCn = text(in.displayTitleCn);
    item.assetFormat = text(in.assetFormat);
    item.displayArtistFullname = text(in.displayArtistFullname);
    item.originalResourceReleaseDate = text(in.originalResourceReleaseDate);
    item.ossPreview = text(in.ossPreview);
    item.ossMp3 = text(in.ossMp3);
    item.ossWaveJpg = text(in.ossWaveJpg);
    item.bpm = in.bpm;
    item.size = in.size;
    item.hz = in.hz;
    item.musicType = in.musicType;
    item.genres = tags(in.genres, in.genreCount);
    item.keywords = tags(in.keywords, in.keywordCount);
    item.moods = tags(in.moods, in.moodCount);
    item.cached = in.cached != 0;
    out.push_back(std::move(item));
  }
  return out;
}

inline std::vector<InspireItem> inspires(const velvo_inspire_item* items, std::size_t count) {
  std::vector<InspireItem> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const velvo_inspire_item& in = items[i];
    InspireItem item;
    item.id = in.id;
    item.title = text(in.title);
    item.caption = text(in.caption);
    item.ossImage = text(in.ossImage);
    item.createdTime = text(in.createdTime);
    item.updatedTime = text(in.updatedTime);
    item.tags = tags(in.tags, in.tagCount);
    out.push_back(std::move(item));
  }
  return out;
}

// The host's callables live on the heap while the library holds them; the
// library's release call deletes them.
template <typename Held>
void VELVO_CALL release(void* user) {
  delete static_cast<Held*>(user);
}

inline void VELVO_CALL onMusicList(void* user, int32_t success, int32_t code, int32_t total,
                                   const velvo_music_item* items, std::size_t count) {
  try {
    (*static_cast<MusicListCallback*>(user))(success != 0, code, total, musics(items, count));
  } catch (...) {
  }
}

inline void VELVO_CALL onInspireList(void* user, int32_t success, int32_t code, int32_t total,
                                     const velvo_inspire_item* items, std::size_t count) {
  try {
    (*static_cast<InspireListCallback*>(user))(success != 0, code, total, inspires(items, count));
  } catch (...) {
  }
}

struct DownloadCallables {
  DownloadProgressCallback onProgress;
  DownloadCompleteCallback onComplete;
};

inline void VELVO_CALL onDownloadProgress(void* user, int64_t id, int32_t percent) {
  try {
    auto& callables = *static_cast<DownloadCallables*>(user);
    if (callables.onProgress) callables.onProgress(id, percent);
  } catch (...) {
  }
}

inline void VELVO_CALL onDownloadComplete(void* user, int64_t id, int32_t success, int32_t code,
                                          const char* path) {
  try {
    auto& callables = *static_cast<DownloadCallables*>(user);
    if (callables.onComplete) callables.onComplete(id, success != 0, code, text(path));
  } catch (...) {
  }
}

inline int32_t VELVO_CALL onTick(void* user, int64_t id) {
  try {
    return (*static_cast<PlaybackTickCallback*>(user))(id) ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

inline void VELVO_CALL onPlaybackState(void* user, int32_t state, const char* error) {
  try {
    (*static_cast<PlaybackStateCallback*>(user))(static_cast<PlaybackState>(state), text(error));
  } catch (...) {
  }
}

#if !defined(_WIN32)
struct PlaybackEnd {
  std::function<void(HWND, PlaybackNotifyStatus)> onPlaybackEnd;
  HWND window;
};

inline void VELVO_CALL onPlaybackEnd(void* user, uint32_t status) {
  try {
    auto& end = *static_cast<PlaybackEnd*>(user);
    end.onPlaybackEnd(end.window, static_cast<PlaybackNotifyStatus>(status));
  } catch (...) {
  }
}
#endif

// A new heap copy of `value` for the library to hold, or null when memory
// ran out.
template <typename Held>
Held* hold(Held value) {
  try {
    return new Held(std::move(value));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace detail

// Words for a code of a callable or a status of a call.
inline std::string codeText(int code) { return velvo_code_text(code); }

class Wrapper {
 public:
  // A wrapper over a new handle; check valid() (false when the library
  // could not make one).
  Wrapper() : handle_(velvo_music_create()) {}
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;
  Wrapper(Wrapper&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Wrapper& operator=(Wrapper&& other) noexcept {
    if (this != &other) {
      velvo_music_destroy(handle_);
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  ~Wrapper() { velvo_music_destroy(handle_); }

  bool valid() const { return handle_ != nullptr; }
  velvo_music* handle() const { return handle_; }

  // The service operations. Each returns VELVO_ACCEPTED when its callable
  // will answer, or the status of a refused call (see velvomusic.h): the
  // class reports such a failure by throwing, which this face never does.
  int searchMusic(const MusicSearchParams& params, MusicListCallback callback) {
    velvo_search_params c{};
    c.struct_size = static_cast<uint32_t>(sizeof c);
    c.aggregation_type = params.aggregation_type.c_str();
    c.perpage = params.perpage;
    c.page = params.page;
    c.phrase = params.phrase.c_str();
    c.hasVocal = params.hasVocal.c_str();
    c.bpm = params.bpm.c_str();
    c.duration = params.duration.c_str();
    c.durationFilter = params.durationFilter.c_str();
    c.mood = params.mood.c_str();
    c.sort = params.sort.c_str();
    c.sortfield = params.sortfield.c_str();
    c.user_id = params.user_id.c_str();
    c.desc = params.desc ? 1 : 0;
    MusicListCallback* held = detail::hold(std::move(callback));
    if (held == nullptr) return VELVO_OUT_OF_RESOURCES;
    return velvo_search_music(handle_, &c, &detail::onMusicList, held,
                              &detail::release<MusicListCallback>);
  }
  int searchInspire(int page, int perpage, const std::string& phrase, const std::string& ip,
                    InspireListCallback callback) {
    InspireListCallback* held = detail::hold(std::move(callback));
    if (held == nullptr) return VELVO_OUT_OF_RESOURCES;
    return velvo_search_inspire(handle_, page, perpage, phrase.c_str(), ip.c_str(),
                                &detail::onInspireList, held,
                                &detail::release<InspireListCallback>);
  }
  int viewInspire(int page, int perpage, std::int64_t inspireId, MusicListCallback callback) {
    MusicListCallback* held = detail::hold(std::move(callback));
    if (held == nullptr) return VELVO_OUT_OF_RESOURCES;
    return velvo_view_inspire(handle_, page, perpage, inspireId, &detail::onMusicList, held,
                              &detail::release<MusicListCallback>);
  }
  int downloadMusic(const std::string& userPin, std::int64_t resourceId, int pinType,
                    const std::string& format, const std::string& ip,
                    DownloadProgressCallback onProgress, DownloadCompleteCallback onComplete) {
    velvo_download_request c{};
    c.struct_size = static_cast<uint32_t>(sizeof c);
    c.userPin = userPin.c_str();
    c.resourceId = resourceId;
    c.pinType = pinType;
    c.format = format.c_str();
    c.ip = ip.c_str();
    detail::DownloadCallables* held =
        detail::hold(detail::DownloadCallables{std::move(onProgress), std::move(onComplete)});
    if (held == nullptr) return VELVO_OUT_OF_RESOURCES;
    return velvo_download_music(handle_, &c, &detail::onDownloadProgress, &detail::onDownloadComplete,
                                held, &detail::release<detail::DownloadCallables>);
  }
  bool cancelDownload(std::int64_t id) { return velvo_cancel_download(handle_, id) != 0; }

  // Playback. On Windows `window` is the HWND that hears MM_MCINOTIFY;
  // elsewhere a VelvoWindow* (or null) whose onPlaybackEnd is copied now.
  PlayResult playMusic(std::int64_t id, const std::string& format, PlaybackTickCallback onTick,
                       HWND window) {
    velvo_play_options options = windowOptions(window);
    if (onTick) {
      PlaybackTickCallback* held = detail::hold(std::move(onTick));
      if (held == nullptr) {
        freeWindowOptions(options);
        return PlayResult::Failed;
      }
      options.on_tick = &detail::onTick;
      options.tick_user = held;
      options.tick_release = &detail::release<PlaybackTickCallback>;
    }
    return static_cast<PlayResult>(velvo_play_music(handle_, id, format.c_str(), &options));
  }
  PlayResult playMusic(std::int64_t id, const std::string& format, HWND window) {
    return playMusic(id, format, PlaybackTickCallback(), window);
  }
  bool pauseMusic() { return velvo_pause_music(handle_) != 0; }
  bool resumeMusic() { return velvo_resume_music(handle_) != 0; }
  bool stopMusic() { return velvo_stop_music(handle_) != 0; }
  int musicLength() { return velvo_music_length(handle_); }
  int musicPosition() { return velvo_music_position(handle_); }
  std::string localMusicPath(std::int64_t id, const std::string& format) {
    return detail::takeText(velvo_local_music_path(handle_, id, format.c_str()));
  }
  bool closeMusic() { return velvo_close_music(handle_) != 0; }
  bool seekMusic(int milliseconds) { return velvo_seek_music(handle_, milliseconds) != 0; }
  bool setMusicVolume(int percent) { return velvo_set_music_volume(handle_, percent) != 0; }
  int musicVolume() const { return velvo_music_volume(handle_); }
  void setMusicLoop(bool loop) { velvo_set_music_loop(handle_, loop ? 1 : 0); }
  bool setTickInterval(int milliseconds) { return velvo_set_tick_interval(handle_, milliseconds) != 0; }
  // Returns whether the callable was taken (false: an empty wrapper, or no
  // memory); an empty callable removes the one before.
  bool setPlaybackStateCallback(PlaybackStateCallback callback) {
    if (!callback) return velvo_set_playback_state_callback(handle_, nullptr, nullptr, nullptr) != 0;
    PlaybackStateCallback* held = detail::hold(std::move(callback));
    if (held == nullptr) return false;
    return velvo_set_playback_state_callback(handle_, &detail::onPlaybackState, held,
                                             &detail::release<PlaybackStateCallback>) != 0;
  }

  // The class's static members.
  static void setWorkDirectory(const std::string& directory) {
    velvo_set_work_directory(directory.c_str());
  }
  static std::string workDirectory() { return detail::takeText(velvo_work_directory()); }
  static bool configureGateway(const GatewayConfig& config) {
    velvo_gateway_config c{};
    c.struct_size = static_cast<uint32_t>(sizeof c);
    c.baseUrl = config.baseUrl.c_str();
    c.region = config.region.c_str();
    c.serviceName = config.serviceName.c_str();
    c.accessKeyId = config.accessKeyId.c_str();
    c.secretAccessKey = config.secretAccessKey.c_str();
    c.caFile = config.caFile.c_str();
    return velvo_configure_gateway(&c) != 0;
  }
  static GatewayFileResult configureGatewayFromFile(const std::string& path) {
    GatewayFileResult result;
    char* reason = nullptr;
    result.configured = velvo_configure_gateway_from_file(path.c_str(), &reason) != 0;
    result.reason = detail::takeText(reason);
    return result;
  }
  static GatewayInfo gatewayInfo() {
    GatewayInfo info;
    const detail::Owned<velvo_gateway_info, velvo_gateway_info_free> c(velvo_gateway_info_get());
    if (!c) return info;
    info.baseUrl = detail::text(c->baseUrl);
    info.region = detail::text(c->region);
    info.serviceName = detail::text(c->serviceName);
    info.accessKeyId = detail::text(c->accessKeyId);
    info.secretSet = c->secretSet != 0;
    info.baseUrlSource = static_cast<GatewaySource>(c->baseUrlSource);
    info.regionSource = static_cast<GatewaySource>(c->regionSource);
    info.serviceNameSource = static_cast<GatewaySource>(c->serviceNameSource);
    info.accessKeyIdSource = static_cast<GatewaySource>(c->accessKeyIdSource);
    info.secretSource = static_cast<GatewaySource>(c->secretSource);
    info.settingsFile = detail::text(c->settingsFile);
    info.settingsFileError = detail::text(c->settingsFileError);
    info.caFile = detail::text(c->caFile);
    info.caFileSource = static_cast<GatewaySource>(c->caFileSource);
    info.environmentError = detail::text(c->environmentError);
    info.hostSettingsFile = detail::text(c->hostSettingsFile);
    return info;
  }
  static void setDownloadTimeLimit(int seconds) { velvo_set_download_time_limit(seconds); }
  static void setDownloadSizeLimit(std::int64_t bytes) { velvo_set_download_size_limit(bytes); }
  static void setGatewayConnectionLimit(int connections) {
    velvo_set_gateway_connection_limit(connections);
  }
  static bool waitUntilIdle(int milliseconds) { return velvo_wait_until_idle(milliseconds) != 0; }
  // ---- Gateway transport: how gateway calls travel.
  static void setGatewayHttp2(bool enabled) { velvo_set_gateway_multiplexing(enabled ? 1 : 0); }
  static std::vector<CachedMusic> cachedMusic() {
    std::vector<CachedMusic> out;
    const detail::Owned<velvo_cached_music_list, velvo_cached_music_list_free> list(velvo_cached_music_get());
    if (!list) return out;
    for (std::size_t i = 0; i < list->count; ++i) {
      CachedMusic track;
      track.id = list->items[i].id;
      track.format = detail::text(list->items[i].format);
      track.path = detail::text(list->items[i].path);
      track.bytes = list->items[i].bytes;
      track.lastUsed = list->items[i].lastUsed;
      out.push_back(std::move(track));
    }
    return out;
  }
  static std::int64_t cacheSize() { return velvo_cache_size(); }
  static bool removeCachedMusic(std::int64_t id, const std::string& format) {
    return velvo_remove_cached_music(id, format.c_str()) != 0;
  }
  static int clearCache() { return velvo_clear_cache(); }
  static void setCacheLimit(std::int64_t bytes) { velvo_set_cache_limit(bytes); }

 private:
#if defined(_WIN32)
  static velvo_play_options windowOptions(HWND window) {
    velvo_play_options options{};
    options.struct_size = static_cast<uint32_t>(sizeof options);
    options.window = window;
    return options;
  }
  static void freeWindowOptions(velvo_play_options&) {}
#else
  static velvo_play_options windowOptions(HWND window) {
    velvo_play_options options{};
    options.struct_size = static_cast<uint32_t>(sizeof options);
    if (window == nullptr || !window->onPlaybackEnd) return options;
    detail::PlaybackEnd* end = detail::hold(detail::PlaybackEnd{window->onPlaybackEnd, window});
    if (end == nullptr) return options;
    options.on_end = &detail::onPlaybackEnd;
    options.end_user = end;
    options.end_release = &detail::release<detail::PlaybackEnd>;
    return options;
  }
  static void freeWindowOptions(velvo_play_options& options) {
    if (options.end_release != nullptr) options.end_release(options.end_user);
  }
#endif

  velvo_music* handle_;
};

}  // namespace c
}  // namespace velvomusic
