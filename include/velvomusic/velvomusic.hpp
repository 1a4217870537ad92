#pragma once

// A C++ face over the C interface (velvomusic.h), compiled by the host's
// own compiler and standard library: the records and callables are those
// of the exported class (MusicItem, MusicListCallback, ...), defined by
// the same text but in namespace velvomusic, built by the host, and only C
// types cross into the library. Use it where the host's toolchain is not
// the library's (MSVC against a MinGW build, libc++ against libstdc++); a
// host of the library's own toolchain may use VelvoMusicWrapper directly.
//
// It compiles as C++14 and later, and puts nothing in the host's global
// namespace but the C interface (velvo_*, and HWND on Windows, declared as
// <windows.h> declares it); it leaves no macro set but the C interface's
// (VELVO_*) and the version's (VELVOMUSIC_*). A host may have records of
// its own called MusicItem or PlaybackState.
//
// velvomusic::c::Wrapper owns one handle (RAII, move-only) and has the
// class's operations under the class's names; the class's static members
// are its static members. Threads and lifetimes are the class's. A host
// callable that throws has its exception dropped at the edge: nothing may
// unwind into the library.

#if defined(_MSVC_LANG) ? _MSVC_LANG < 201402L : __cplusplus < 201402L
// One error, and nothing more of the face compiled after it.
#error "velvomusic.hpp needs C++14 or later (-std=c++14, or MSVC's /std:c++14)"
#else

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "api/ResultCodes.h"
#include "velvomusic.h"
#if defined(_WIN32)
#include "platform/WindowHandle.h"
#endif

namespace velvomusic {

// The class's records and callables, in this namespace.
#include "types/TagItem.inc"
#include "types/MusicItem.inc"
#include "types/InspireItem.inc"
#include "types/MusicSearchParams.inc"
#include "types/CachedMusic.inc"
#include "types/GatewayConfig.inc"
#include "types/GatewayFileResult.inc"
#include "types/GatewayInfo.inc"
#include "types/PlayResult.inc"
#include "types/PlaybackState.inc"
#include "types/MusicCallbacks.inc"
#include "types/CodeContext.inc"
#include "types/CallReport.inc"
#include "types/LogLevel.inc"
#include "types/PcmOutput.inc"
#if !defined(_WIN32)
// HWND, PlaybackNotifyStatus and VelvoWindow: see
// platform/PlaybackNotification.h. On Windows, HWND is the system's.
#include "types/PosixWindow.inc"
#endif

namespace c {

namespace detail {

// Copies the text, so the result outlives the library's buffer. The null test is needed because
// building a std::string from a null pointer is undefined.
inline std::string text(const char* value) { return value == nullptr ? std::string() : std::string(value); }

// Whether a record the library handed out holds the member that ends at
// `end` (offsetof + sizeof): a library older than these headers hands out
// shorter records, without the members added since.
template <typename Record>
bool holds(const Record& record, std::size_t end) {
  return record.struct_size >= end;
}

// ---- Texts with an embedded NUL ----
// A C text ends at its first NUL, so a std::string holding one would reach
// the library cut short (a format "wav\0../x" as "wav", a secret or an
// address truncated). The face refuses such a text instead, with the
// failure the class gives for a text it refuses.
inline bool holdsNul(const std::string& text) { return text.find('\0') != std::string::npos; }
inline bool anyHoldsNul() { return false; }
template <typename... Texts>
bool anyHoldsNul(const std::string& first, const Texts&... rest) {
  return holdsNul(first) || anyHoldsNul(rest...);
}
// A format the library refuses as one that may not name a file
// (VELVO_UNSAFE_FORMAT), reported as the class reports it.
constexpr const char* kRefusedFormat = "/";
// ---- end of texts with an embedded NUL ----

// Owns what the library allocated and frees it with the library's own
// call, also when copying out of it throws.
template <typename T, void(VELVO_CALL* Release)(T*)>
struct Releaser {
  // The free call is a template argument, so the deleter carries no state. unique_ptr runs it only
  // for a non-null pointer.
  void operator()(T* p) const { Release(p); }
};
template <typename T, void(VELVO_CALL* Release)(T*)>
using Owned = std::unique_ptr<T, Releaser<T, Release>>;

// A text the library allocated, taken over and freed.
inline std::string takeText(char* value) {
  // Ownership is taken before the copy, because text() may throw when memory runs out and the
  // buffer must still be freed. A null `value` gives "", so callers cannot tell a null answer from
  // an empty text.
  const Owned<char, velvo_string_free> owned(value);
  return text(owned.get());
}

// The lists come as arrays of pointers to records; each record is read
// through its own pointer, whatever its size.
inline std::vector<TagItem> tags(const velvo_tag_item* const* items, std::size_t count) {
  std::vector<TagItem> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const velvo_tag_item& in = *items[i];
    TagItem tag;
    tag.code = text(in.code);
    tag.count = in.count;
    tag.name = text(in.name);
    out.push_back(std::move(tag));
  }
  return out;
}

inline std::vector<MusicItem> musics(const velvo_music_item* const* items, std::size_t count) {
  std::vector<MusicItem> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const velvo_music_item& in = *items[i];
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

inline std::vector<InspireItem> inspires(const velvo_inspire_item* const* items, std::size_t count) {
  std::vector<InspireItem> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const velvo_inspire_item& in = *items[i];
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
  // `Held` must be exactly the type that hold() allocated for this `user`, since the void pointer
  // no longer tells. The destructor of the callable, and of whatever it captured, runs on the
  // thread the library releases it from.
  delete static_cast<Held*>(user);
}

inline void VELVO_CALL onMusicList(void* user, int32_t success, int32_t code, int32_t total,
                                   const velvo_music_item* const* items, std::size_t count) {
  try {
    (*static_cast<MusicListCallback*>(user))(success != 0, code, total, musics(items, count));
  } catch (...) {
  }
}

inline void VELVO_CALL onInspireList(void* user, int32_t success, int32_t code, int32_t total,
                                     const velvo_inspire_item* const* items, std::size_t count) {
  try {
    (*static_cast<InspireListCallback*>(user))(success != 0, code, total, inspires(items, count));
  } catch (...) {
  }
}

// The C download call takes one `user` for both callables, so they share one heap object and a
// single release frees them together.
struct DownloadCallables {
  DownloadProgressCallback onProgress;
  DownloadCompleteCallback onComplete;
};

inline void VELVO_CALL onDownloadProgress(void* user, int64_t id, int32_t percent) {
  try {
    auto& callables = *static_cast<DownloadCallables*>(user);
    // downloadMusic passes this function to the library even when the host gave no progress
    // callable, so emptiness is tested here.
    if (callables.onProgress) callables.onProgress(id, percent);
  } catch (...) {
  }
}

inline void VELVO_CALL onDownloadComplete(void* user, int64_t id, int32_t success, int32_t code,
                                          const char* path) {
  try {
    auto& callables = *static_cast<DownloadCallables*>(user);
    // Passes on the single outcome of the download; a null path would arrive as "".
    if (callables.onComplete) callables.onComplete(id, success != 0, code, text(path));
  } catch (...) {
  }
}

// A true result from the host's callable becomes 1, which ends the ticks; false becomes 0 and they
// go on.
inline int32_t VELVO_CALL onTick(void* user, int64_t id) {
  try {
    return (*static_cast<PlaybackTickCallback*>(user))(id) ? 1 : 0;
  } catch (...) {
    // A callable that throws counts as one that asked to end, so it is not called again on the
    // next tick.
    return 1;
  }
}

// The cast relies on PlaybackState and the VELVO_STATE_ values having the same numbers: 3, for
// instance, is Completed in both.
inline void VELVO_CALL onPlaybackState(void* user, int32_t state, const char* error) {
  try {
    (*static_cast<PlaybackStateCallback*>(user))(static_cast<PlaybackState>(state), text(error));
  } catch (...) {
  }
}

#if !defined(_WIN32)
// Keeps its own copy of the callable beside the handle value, so the end of a track can be
// reported after the host's VelvoWindow is gone.
struct PlaybackEnd {
  std::function<void(HWND, PlaybackNotifyStatus)> onPlaybackEnd;
  HWND window;
};

inline void VELVO_CALL onPlaybackEnd(void* user, uint32_t status) {
  try {
    auto& end = *static_cast<PlaybackEnd*>(user);
    // `window` is only handed back as an identity and not dereferenced. The status keeps its
    // number, so 4 arrives as Aborted. The callable is not tested because windowOptions makes this
    // object only for a non-empty one.
    end.onPlaybackEnd(end.window, static_cast<PlaybackNotifyStatus>(status));
  } catch (...) {
  }
}
#endif

// A new heap copy of `value` for the library to hold, or null when memory
// ran out.
template <typename Held>
Held* hold(Held value) {
  // On success the caller must pass the pointer to a C call together with release<Held>, or free
  // it itself. On failure `value` is destroyed with this call, so there is nothing left to
  // release.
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
  // Two wrappers over one handle would both destroy it.
  Wrapper(const Wrapper&) = delete;
  Wrapper& operator=(const Wrapper&) = delete;
  // Clearing the source leaves its destructor with a null handle, which velvo_music_destroy
  // ignores.
  Wrapper(Wrapper&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Wrapper& operator=(Wrapper&& other) noexcept {
    // Without this test, assigning a wrapper to itself would destroy its handle and leave it
    // empty.
    if (this != &other) {
      velvo_music_destroy(handle_);
      handle_ = other.handle_;
      other.handle_ = nullptr;
    }
    return *this;
  }
  // Requests still in flight answer after this, so their callables must not rely on the wrapper
  // being alive.
  ~Wrapper() { velvo_music_destroy(handle_); }

  bool valid() const { return handle_ != nullptr; }
  // The handle stays owned by the wrapper: do not destroy it, and do not use it after the wrapper
  // is moved from or destroyed.
  velvo_music* handle() const { return handle_; }

  // The service operations. Each returns VELVO_ACCEPTED when its callable
  // will answer, or the status of a refused call (see velvomusic.h): the
  // class reports such a failure by throwing, which this face never does.
  int searchMusic(const MusicSearchParams& params, MusicListCallback callback) {
    if (detail::anyHoldsNul(params.aggregation_type, params.phrase, params.hasVocal, params.bpm,
                            params.duration, params.durationFilter, params.mood, params.sort,
                            params.sortfield, params.user_id)) {
      return VELVO_INVALID_ARGUMENT;
    }
    velvo_search_params c = VELVO_SEARCH_PARAMS_INIT;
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
    if (detail::anyHoldsNul(phrase, ip)) return VELVO_INVALID_ARGUMENT;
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
    if (detail::anyHoldsNul(userPin, ip)) return VELVO_INVALID_ARGUMENT;
    velvo_download_request c = VELVO_DOWNLOAD_REQUEST_INIT;
    c.userPin = userPin.c_str();
    c.resourceId = resourceId;
    c.pinType = pinType;
    c.format = detail::holdsNul(format) ? detail::kRefusedFormat : format.c_str();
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
    // As the class answers a format that may not name a file.
    if (detail::holdsNul(format)) return PlayResult::NotCached;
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
    if (detail::holdsNul(format)) return std::string();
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

  // ---- Playing while downloading (see docs/streaming.md) ----
  // downloadMusic's download and playMusic's play of the track as it
  // arrives; the C call's status (VELVO_ACCEPTED when taken).
  int streamMusic(const std::string& userPin, std::int64_t resourceId, int pinType, const std::string& format,
                  const std::string& ip, DownloadProgressCallback onProgress, DownloadCompleteCallback onComplete,
                  PlaybackTickCallback onTick, HWND window) {
    if (detail::anyHoldsNul(userPin, ip)) return VELVO_INVALID_ARGUMENT;
    velvo_download_request c = VELVO_DOWNLOAD_REQUEST_INIT;
    c.userPin = userPin.c_str();
    c.resourceId = resourceId;
    c.pinType = pinType;
    c.format = detail::holdsNul(format) ? detail::kRefusedFormat : format.c_str();
    c.ip = ip.c_str();
    velvo_play_options options = windowOptions(window);
    if (onTick) {
      PlaybackTickCallback* tick = detail::hold(std::move(onTick));
      if (tick == nullptr) {
        freeWindowOptions(options);
        return VELVO_OUT_OF_RESOURCES;
      }
      options.on_tick = &detail::onTick;
      options.tick_user = tick;
      options.tick_release = &detail::release<PlaybackTickCallback>;
    }
    detail::DownloadCallables* held =
        detail::hold(detail::DownloadCallables{std::move(onProgress), std::move(onComplete)});
    if (held == nullptr) {
      if (options.tick_release != nullptr) options.tick_release(options.tick_user);
      freeWindowOptions(options);
      return VELVO_OUT_OF_RESOURCES;
    }
    return velvo_stream_music(handle_, &c, &detail::onDownloadProgress, &detail::onDownloadComplete, held,
                              &detail::release<detail::DownloadCallables>, &options);
  }
  int musicBufferedMs() { return velvo_music_buffered_ms(handle_); }

  // ---- Decoded PCM for the host's mixer (see docs/pcm-output.md) ----
  bool setMusicOutput(MusicOutput output) {
    return velvo_set_music_output(handle_, static_cast<int32_t>(output)) != 0;
  }
  bool setPcmFormat(const PcmFormat& format) {
    velvo_pcm_format c = VELVO_PCM_FORMAT_INIT;
    c.sample_rate = format.sampleRate;
    c.channels = format.channels;
    return velvo_set_pcm_format(handle_, &c) != 0;
  }
  // For the host's audio thread: never blocks or allocates.
  int readMusicPcm(std::int16_t* out, int frames, std::int64_t* positionMs) {
    int64_t position = 0;
    const int copied = velvo_read_music_pcm(handle_, out, frames, &position);
    if (positionMs != nullptr && copied > 0) *positionMs = position;
    return copied;
  }
  // Returns whether the callable was taken; an empty one removes the one before.
  bool setPcmCallback(PcmCallback callback) {
    if (!callback) return velvo_set_pcm_callback(handle_, nullptr, nullptr, nullptr) != 0;
    PcmCallback* held = detail::hold(std::move(callback));
    if (held == nullptr) return false;
    return velvo_set_pcm_callback(handle_, &Wrapper::onPcm, held, &detail::release<PcmCallback>) != 0;
  }
  bool setPublishVolume(int percent) { return velvo_set_publish_volume(handle_, percent) != 0; }
  static void VELVO_CALL onPcm(void* user, int64_t id, const int16_t* pcm, int32_t frames, int64_t positionMs) {
    try {
      (*static_cast<PcmCallback*>(user))(id, pcm, frames, positionMs);
    } catch (...) {
    }
  }
  // ---- end of decoded PCM ----

  // The class's static members.
  static std::uint32_t version() { return velvo_version(); }
  static void setWorkDirectory(const std::string& directory) {
    if (detail::holdsNul(directory)) return;  // ignored, as the class ignores it
    velvo_set_work_directory(directory.c_str());
  }
  static std::string workDirectory() { return detail::takeText(velvo_work_directory()); }
  static bool configureGateway(const GatewayConfig& config) {
    if (detail::anyHoldsNul(config.baseUrl, config.region, config.serviceName, config.accessKeyId,
                            config.secretAccessKey, config.caFile)) {
      return false;
    }
    velvo_gateway_config c = VELVO_GATEWAY_CONFIG_INIT;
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
    if (detail::holdsNul(path)) {
      result.reason = "the settings file's path holds a NUL character";
      return result;
    }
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
    if (detail::holds(*c, offsetof(velvo_gateway_info, configureError) + sizeof c->configureError)) {
      info.configureError = detail::text(c->configureError);
    }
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
      const velvo_cached_music& in = *list->items[i];
      CachedMusic track;
      track.id = in.id;
      track.format = detail::text(in.format);
      track.path = detail::text(in.path);
      track.bytes = in.bytes;
      track.lastUsed = in.lastUsed;
      out.push_back(std::move(track));
    }
    return out;
  }
  static std::int64_t cacheSize() { return velvo_cache_size(); }
  static bool removeCachedMusic(std::int64_t id, const std::string& format) {
    if (detail::holdsNul(format)) return false;
    return velvo_remove_cached_music(id, format.c_str()) != 0;
  }
  static int clearCache() { return velvo_clear_cache(); }
  static void setCacheLimit(std::int64_t bytes) { velvo_set_cache_limit(bytes); }

  // ---- Saying what happened: words for codes, call reports, the log ----
  // As the class's static members of these names; false where the C call
  // refused (memory ran out, a level out of range, a file not made).
  static std::string codeText(int code, CodeContext context) {
    return velvo_code_text_in(code, static_cast<int32_t>(context));
  }
  static bool setCallReportCallback(CallReportCallback callback) {
    if (!callback) return velvo_set_call_report_callback(nullptr, nullptr, nullptr) != 0;
    CallReportCallback* held = detail::hold(std::move(callback));
    if (held == nullptr) return false;
    return velvo_set_call_report_callback(&onCallReport, held, &detail::release<CallReportCallback>) != 0;
  }
  static bool setLogCallback(LogLevel minimum, LogCallback callback) {
    const auto level = static_cast<int32_t>(minimum);
    if (!callback) return velvo_set_log_callback(level, nullptr, nullptr, nullptr) != 0;
    LogCallback* held = detail::hold(std::move(callback));
    if (held == nullptr) return false;
    return velvo_set_log_callback(level, &onLogLine, held, &detail::release<LogCallback>) != 0;
  }
  static bool setLogFile(const std::string& path, std::int64_t maxBytes, LogLevel minimum) {
    velvo_log_file_options options = VELVO_LOG_FILE_OPTIONS_INIT;
    options.path = path.c_str();
    options.maxBytes = maxBytes;
    options.minimum = static_cast<int32_t>(minimum);
    return velvo_set_log_file(&options) != 0;
  }

 private:
  static void VELVO_CALL onCallReport(void* user, const velvo_call_report* c) {
    try {
      CallReport report;
      report.operation = detail::text(c->operation);
      report.nonce = detail::text(c->nonce);
      report.requestId = detail::text(c->requestId);
      report.httpStatus = c->httpStatus;
      report.curlCode = c->curlCode;
      report.curlText = detail::text(c->curlText);
      report.code = c->code;
      report.connectionReused = c->connectionReused != 0;
      report.nameLookupMicroseconds = c->nameLookupMicroseconds;
      report.connectMicroseconds = c->connectMicroseconds;
      report.tlsMicroseconds = c->tlsMicroseconds;
      report.firstByteMicroseconds = c->firstByteMicroseconds;
      report.totalMicroseconds = c->totalMicroseconds;
      report.attempts = c->attempts;
      report.bytes = c->bytes;
      report.resumed = c->resumed != 0;
      (*static_cast<CallReportCallback*>(user))(report);
    } catch (...) {
    }
  }
  static void VELVO_CALL onLogLine(void* user, int32_t level, const char* area, const char* text) {
    try {
      (*static_cast<LogCallback*>(user))(static_cast<LogLevel>(level), area, text);
    } catch (...) {
    }
  }

#if defined(_WIN32)
  static velvo_play_options windowOptions(HWND window) {
    velvo_play_options options = VELVO_PLAY_OPTIONS_INIT;
    options.window = window;
    return options;
  }
  static void freeWindowOptions(velvo_play_options&) {}
#else
  static velvo_play_options windowOptions(HWND window) {
    velvo_play_options options = VELVO_PLAY_OPTIONS_INIT;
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

  // Null when creation failed or the wrapper was moved from.
  velvo_music* handle_;
};

}  // namespace c
}  // namespace velvomusic

#endif  // C++14 or later
