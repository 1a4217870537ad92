// The handle and its service operations: each converts the C arguments,
// hands C++ callables that call the host's function pointers to the
// wrapper, and catches at the edge.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capi/CText.h"
#include "capi/HostCallable.h"
#include "capi/ItemArrays.h"
#include "capi/MusicHandle.h"
#include "capi/PlayOptions.h"

#include <velvomusic/api/ResultCodes.h>

namespace {

using velvo_capi::HostUser;
using velvo_capi::text;

// The class's code as the C interface names it: memory that ran out is
// VELVO_OUT_OF_RESOURCES there, as for a call refused for want of memory.
int32_t cCode(int code) {
  // Only this one code is translated; every other value goes over unchanged. The list and
  // completion callables below all pass their codes through here, so a further code that needs its
  // own C name is mapped in this one place.
  return code == velvomusic::codes::kOutOfMemory ? VELVO_OUT_OF_RESOURCES : code;
}

// Wraps a host list function for the search and view calls. The lambda keeps its own share of the
// held user, so the pointer it passes on is not released while the library still has the callable.
MusicListCallback musicListCallable(velvo_music_list_fn onList, std::shared_ptr<HostUser> user) {
  return [onList, user](bool success, int code, int total, const std::vector<MusicItem>& musics) {
    try {
      // The C view lives in this stack frame, so the host may read the records only until onList
      // returns and has to copy what it wants to keep.
      const velvo_capi::MusicItemArray items(musics);
      onList(user->get(), success ? 1 : 0, cCode(code), total, items.data(), items.size());
    } catch (const std::bad_alloc&) {
      // Building the view allocates. When that fails the host still hears the end of its call:
      // failure, VELVO_OUT_OF_RESOURCES, a total of 0 and no list, even if the library reported
      // success.
      onList(user->get(), 0, VELVO_OUT_OF_RESOURCES, 0, nullptr, 0);
    }
  };
}

// A download's callables over the host's, sharing its one held user (let go
// once both are).
DownloadProgressCallback progressOf(velvo_progress_fn onProgress,
                                    const std::shared_ptr<HostUser>& held) {
  return [onProgress, held](std::int64_t id, int percent) {
    // A null onProgress is allowed, unlike a null completion function, which the callers refuse
    // beforehand. The callable is made either way and then simply drops its reports.
    if (onProgress != nullptr) onProgress(held->get(), id, percent);
  };
}

DownloadCompleteCallback completionOf(velvo_complete_fn onComplete,
                                      const std::shared_ptr<HostUser>& held) {
  return [onComplete, held](std::int64_t id, bool success, int code, const std::string& path) {
    onComplete(held->get(), id, success ? 1 : 0, cCode(code), path.c_str());
  };
}

}  // namespace

extern "C" {

velvo_music* VELVO_CALL velvo_music_create(void) {
  try {
    // The unique_ptr owns the handle until the wrapper is in place, so a throw from Create frees
    // it. No C++ exception may leave through the C interface, hence null for every failure.
    auto handle = std::make_unique<velvo_music>();
    handle->wrapper = VelvoMusicWrapper::Create();
    return handle.release();
  } catch (...) {
    return nullptr;
  }
}

void VELVO_CALL velvo_music_destroy(velvo_music* music) {
  if (music == nullptr) return;
  VelvoMusicWrapper::Destroy(music->wrapper);
  delete music;
}

int32_t VELVO_CALL velvo_search_music(velvo_music* music, const velvo_search_params* params,
                                      velvo_music_list_fn on_list, void* user,
                                      velvo_release_fn release) {
  try {
    // Held before the arguments are looked at, so a refused call still releases the user: this is
    // the only share then, and it goes as the function returns VELVO_INVALID_ARGUMENT.
    auto held = velvo_capi::holdUser(user, release);
    if (music == nullptr || on_list == nullptr || params == nullptr ||
        !VELVO_CAPI_HAS(params, struct_size)) {
      return VELVO_INVALID_ARGUMENT;
    }
    // A member the host's record lacks keeps the class's default (page 1,
    // 20 per page), as VELVO_SEARCH_PARAMS_INIT gives it.
    MusicSearchParams search;
    search.aggregation_type = text(VELVO_CAPI_GET(params, aggregation_type, nullptr));
    search.perpage = VELVO_CAPI_GET(params, perpage, search.perpage);
    search.page = VELVO_CAPI_GET(params, page, search.page);
    search.phrase = text(VELVO_CAPI_GET(params, phrase, nullptr));
    search.hasVocal = text(VELVO_CAPI_GET(params, hasVocal, nullptr));
    search.bpm = text(VELVO_CAPI_GET(params, bpm, nullptr));
    search.duration = text(VELVO_CAPI_GET(params, duration, nullptr));
    search.durationFilter = text(VELVO_CAPI_GET(params, durationFilter, nullptr));
    search.mood = text(VELVO_CAPI_GET(params, mood, nullptr));
    search.sort = text(VELVO_CAPI_GET(params, sort, nullptr));
    search.sortfield = text(VELVO_CAPI_GET(params, sortfield, nullptr));
    search.user_id = text(VELVO_CAPI_GET(params, user_id, nullptr));
    search.desc = VELVO_CAPI_GET(params, desc, 0) != 0;
    // The share moves into the callable, so after this call the release waits only on the
    // library's copies. VELVO_ACCEPTED says nothing about the search result, which comes through
    // on_list.
    music->wrapper->searchMusic(search, musicListCallable(on_list, std::move(held)));
    return VELVO_ACCEPTED;
  } catch (...) {
    // std::system_error (no worker thread) or std::bad_alloc.
    return VELVO_OUT_OF_RESOURCES;
  }
}

int32_t VELVO_CALL velvo_search_inspire(velvo_music* music, int32_t page, int32_t perpage,
                                        const char* phrase, const char* ip,
                                        velvo_inspire_list_fn on_list, void* user,
                                        velvo_release_fn release) {
  try {
    auto held = velvo_capi::holdUser(user, release);
    if (music == nullptr || on_list == nullptr) return VELVO_INVALID_ARGUMENT;
    music->wrapper->searchInspire(
        page, perpage, text(phrase), text(ip),
        [on_list, held](bool success, int code, int total, const std::vector<InspireItem>& inspires) {
          try {
            // The same shape as musicListCallable for another record type, so a change to how a
            // failed allocation is reported belongs in both.
            const velvo_capi::InspireItemArray items(inspires);
            on_list(held->get(), success ? 1 : 0, cCode(code), total, items.data(), items.size());
          } catch (const std::bad_alloc&) {
            on_list(held->get(), 0, VELVO_OUT_OF_RESOURCES, 0, nullptr, 0);
          }
        });
    return VELVO_ACCEPTED;
  } catch (...) {
    // std::system_error (no worker thread) or std::bad_alloc.
    return VELVO_OUT_OF_RESOURCES;
  }
}

int32_t VELVO_CALL velvo_view_inspire(velvo_music* music, int32_t page, int32_t perpage,
                                      int64_t inspire_id, velvo_music_list_fn on_list, void* user,
                                      velvo_release_fn release) {
  try {
    auto held = velvo_capi::holdUser(user, release);
    if (music == nullptr || on_list == nullptr) return VELVO_INVALID_ARGUMENT;
    music->wrapper->viewInspire(page, perpage, inspire_id, musicListCallable(on_list, std::move(held)));
    return VELVO_ACCEPTED;
  } catch (...) {
    // std::system_error (no worker thread) or std::bad_alloc.
    return VELVO_OUT_OF_RESOURCES;
  }
}

int32_t VELVO_CALL velvo_download_music(velvo_music* music, const velvo_download_request* request,
                                        velvo_progress_fn on_progress, velvo_complete_fn on_complete,
                                        void* user, velvo_release_fn release) {
  try {
    auto held = velvo_capi::holdUser(user, release);
    if (music == nullptr || on_complete == nullptr || request == nullptr ||
        !VELVO_CAPI_HAS(request, struct_size)) {
      return VELVO_INVALID_ARGUMENT;
    }
    DownloadProgressCallback progress = progressOf(on_progress, held);
    DownloadCompleteCallback complete = completionOf(on_complete, held);
    // Each of the two callables has its own share, so this one is dropped before the hand-over,
    // and the release runs when the later of the two is gone. If a text conversion below throws,
    // unwinding destroys both, and the release has run before VELVO_OUT_OF_RESOURCES is returned.
    held.reset();
    music->wrapper->downloadMusic(text(VELVO_CAPI_GET(request, userPin, nullptr)),
                                  VELVO_CAPI_GET(request, resourceId, 0),
                                  VELVO_CAPI_GET(request, pinType, 0),
                                  text(VELVO_CAPI_GET(request, format, nullptr)),
                                  text(VELVO_CAPI_GET(request, ip, nullptr)), std::move(progress),
                                  std::move(complete));
    return VELVO_ACCEPTED;
  } catch (...) {
    // std::system_error (no worker thread) or std::bad_alloc.
    return VELVO_OUT_OF_RESOURCES;
  }
}

int32_t VELVO_CALL velvo_stream_music(velvo_music* music, const velvo_download_request* request,
                                      velvo_progress_fn on_progress, velvo_complete_fn on_complete, void* user,
                                      velvo_release_fn release, const velvo_play_options* play) {
  try {
    auto held = velvo_capi::holdUser(user, release);
    velvo_capi::PlayArguments playing;
    // read has to come first in this chain. It takes charge of the tick and end users in play; a
    // null handle tested ahead of it would end the chain before their release functions were held,
    // and they would never run.
    if (!playing.read(play) || music == nullptr || on_complete == nullptr || request == nullptr ||
        !VELVO_CAPI_HAS(request, struct_size)) {
      return VELVO_INVALID_ARGUMENT;
    }
    DownloadProgressCallback progress = progressOf(on_progress, held);
    DownloadCompleteCallback complete = completionOf(on_complete, held);
    held.reset();
    // playing lives until streamMusic has returned, which matters because window may point at a
    // member of it. The tick callable is moved out; window goes over as a plain pointer.
    music->wrapper->streamMusic(text(VELVO_CAPI_GET(request, userPin, nullptr)),
                                VELVO_CAPI_GET(request, resourceId, 0), VELVO_CAPI_GET(request, pinType, 0),
                                text(VELVO_CAPI_GET(request, format, nullptr)),
                                text(VELVO_CAPI_GET(request, ip, nullptr)), std::move(progress),
                                std::move(complete), std::move(playing.tick), playing.window);
    return VELVO_ACCEPTED;
  } catch (...) {
    // std::system_error (no thread) or std::bad_alloc.
    return VELVO_OUT_OF_RESOURCES;
  }
}

int32_t VELVO_CALL velvo_cancel_download(velvo_music* music, int64_t id) {
  if (music == nullptr) return 0;
  return music->wrapper->cancelDownload(id) ? 1 : 0;
}

char* VELVO_CALL velvo_local_music_path(velvo_music* music, int64_t id, const char* format) {
  if (music == nullptr) return nullptr;
  try {
    const std::string path = music->wrapper->localMusicPath(id, text(format));
    // The host gets a copy of its own, to be given back through velvo_string_free. Null stands for
    // a null handle, for no path and for a failed allocation alike.
    return path.empty() ? nullptr : velvo_capi::copyText(path);
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
