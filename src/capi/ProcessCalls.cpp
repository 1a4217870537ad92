// The process-wide calls of the C interface: the class's static members,
// with texts and lists the host frees through the calls beside them.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <velvomusic/api/VelvoMusicWrapper.h>
#include <velvomusic/velvomusic.h>

#include "capi/CText.h"
#include "signer/SecretText.h"

namespace {

using velvo_capi::copyText;
using velvo_capi::copyUtf8Text;
using velvo_capi::freeText;
using velvo_capi::text;

// Overwrites a secret's bytes when it goes, through the library's one wipe.
struct SecretWipe {
  std::string& secret;
  ~SecretWipe() { nimbo_signer::wipeBytes(secret.empty() ? nullptr : &secret[0], secret.size()); }
};

// Frees a gateway info record and every text it owns; NULL members are
// skipped, so a record filled halfway can be freed too.
void freeGatewayInfo(velvo_gateway_info* info) {
  if (info == nullptr) return;
  for (const char* value : {info->baseUrl, info->region, info->serviceName, info->accessKeyId,
                            info->settingsFile, info->settingsFileError, info->caFile,
                            info->environmentError, info->hostSettingsFile, info->configureError}) {
    freeText(value);
  }
  delete info;
}

// Frees a list, its records and their texts; NULL pointers are skipped, so
// a list filled halfway can be freed too.
void freeCachedMusicList(velvo_cached_music_list* list) {
  if (list == nullptr) return;
  if (list->items != nullptr) {
    for (std::size_t i = 0; i < list->count; ++i) {
      const velvo_cached_music* track = list->items[i];
      if (track == nullptr) continue;
      freeText(track->format);
      freeText(track->path);
      delete track;
    }
    delete[] list->items;
  }
  delete list;
}

}  // namespace

extern "C" {

void VELVO_CALL velvo_string_free(char* value) { freeText(value); }

uint32_t VELVO_CALL velvo_version(void) { return VelvoMusicWrapper::version(); }

void VELVO_CALL velvo_set_work_directory(const char* directory) {
  try {
    VelvoMusicWrapper::setWorkDirectory(text(directory));
  } catch (...) {
    // Out of memory: the stored value is as it was.
  }
}

char* VELVO_CALL velvo_work_directory(void) {
  try {
    return copyText(VelvoMusicWrapper::workDirectory());
  } catch (...) {
    return nullptr;
  }
}

int32_t VELVO_CALL velvo_configure_gateway(const velvo_gateway_config* config) {
  if (config == nullptr || !VELVO_CAPI_HAS(config, struct_size)) return 0;
  try {
    GatewayConfig settings;
    // The library keeps its own copy of the secret; this one is wiped on
    // every way out. Copied straight into place, so no temporary holds it.
    const SecretWipe wipe{settings.secretAccessKey};
    const char* secret = VELVO_CAPI_GET(config, secretAccessKey, nullptr);
    if (secret != nullptr) settings.secretAccessKey.assign(secret);
    settings.baseUrl = text(VELVO_CAPI_GET(config, baseUrl, nullptr));
    settings.region = text(VELVO_CAPI_GET(config, region, nullptr));
    settings.serviceName = text(VELVO_CAPI_GET(config, serviceName, nullptr));
    settings.accessKeyId = text(VELVO_CAPI_GET(config, accessKeyId, nullptr));
    settings.caFile = text(VELVO_CAPI_GET(config, caFile, nullptr));
    return VelvoMusicWrapper::configureGateway(settings) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t VELVO_CALL velvo_configure_gateway_from_file(const char* path, char** reason) {
  if (reason != nullptr) *reason = nullptr;
  try {
    const GatewayFileResult result = VelvoMusicWrapper::configureGatewayFromFile(text(path));
    if (!result.configured && reason != nullptr) *reason = copyUtf8Text(result.reason);
    return result.configured ? 1 : 0;
  } catch (...) {
    // Out of memory copying the path (nothing changed) or a refusal's
    // reason (the file was refused; *reason stays NULL).
    return 0;
  }
}

velvo_gateway_info* VELVO_CALL velvo_gateway_info_get(void) {
  velvo_gateway_info* info = nullptr;
  try {
    const GatewayInfo effect = VelvoMusicWrapper::gatewayInfo();
    info = new velvo_gateway_info{};
    info->struct_size = sizeof(velvo_gateway_info);
    info->baseUrl = copyUtf8Text(effect.baseUrl);
    info->region = copyUtf8Text(effect.region);
    info->serviceName = copyUtf8Text(effect.serviceName);
    info->accessKeyId = copyUtf8Text(effect.accessKeyId);
    info->settingsFile = copyUtf8Text(effect.settingsFile);
    info->settingsFileError = copyUtf8Text(effect.settingsFileError);
    info->caFile = copyUtf8Text(effect.caFile);
    info->environmentError = copyUtf8Text(effect.environmentError);
    info->hostSettingsFile = copyUtf8Text(effect.hostSettingsFile);
    info->configureError = copyUtf8Text(effect.configureError);
    info->caFileSource = static_cast<int32_t>(effect.caFileSource);
    info->secretSet = effect.secretSet ? 1 : 0;
    info->baseUrlSource = static_cast<int32_t>(effect.baseUrlSource);
    info->regionSource = static_cast<int32_t>(effect.regionSource);
    info->serviceNameSource = static_cast<int32_t>(effect.serviceNameSource);
    info->accessKeyIdSource = static_cast<int32_t>(effect.accessKeyIdSource);
    info->secretSource = static_cast<int32_t>(effect.secretSource);
    return info;
  } catch (...) {
    freeGatewayInfo(info);
    return nullptr;
  }
}

void VELVO_CALL velvo_gateway_info_free(velvo_gateway_info* info) { freeGatewayInfo(info); }

void VELVO_CALL velvo_set_download_time_limit(int32_t seconds) {
  VelvoMusicWrapper::setDownloadTimeLimit(seconds);
}

void VELVO_CALL velvo_set_download_size_limit(int64_t bytes) {
  VelvoMusicWrapper::setDownloadSizeLimit(bytes);
}

void VELVO_CALL velvo_set_gateway_connection_limit(int32_t connections) {
  VelvoMusicWrapper::setGatewayConnectionLimit(connections);
}

void VELVO_CALL velvo_set_gateway_multiplexing(int32_t enabled) { VelvoMusicWrapper::setGatewayHttp2(enabled != 0); }

int32_t VELVO_CALL velvo_wait_until_idle(int32_t milliseconds) {
  return VelvoMusicWrapper::waitUntilIdle(milliseconds) ? 1 : 0;
}

velvo_cached_music_list* VELVO_CALL velvo_cached_music_get(void) {
  velvo_cached_music_list* list = nullptr;
  try {
    const std::vector<CachedMusic> tracks = VelvoMusicWrapper::cachedMusic();
    list = new velvo_cached_music_list{};
    list->struct_size = sizeof(velvo_cached_music_list);
    if (tracks.empty()) return list;
    // Value-initialised, so a list freed halfway frees only what was made.
    const velvo_cached_music** items = new const velvo_cached_music*[tracks.size()]();
    list->items = items;
    list->count = tracks.size();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      velvo_cached_music* track = new velvo_cached_music{};
      items[i] = track;
      track->struct_size = sizeof(velvo_cached_music);
      track->id = tracks[i].id;
      track->bytes = tracks[i].bytes;
      track->lastUsed = tracks[i].lastUsed;
      track->format = copyText(tracks[i].format);
      track->path = copyText(tracks[i].path);
    }
    return list;
  } catch (...) {
    freeCachedMusicList(list);
    return nullptr;
  }
}

void VELVO_CALL velvo_cached_music_list_free(velvo_cached_music_list* list) {
  freeCachedMusicList(list);
}

int64_t VELVO_CALL velvo_cache_size(void) {
  try {
    return VelvoMusicWrapper::cacheSize();
  } catch (...) {
    return 0;
  }
}

int32_t VELVO_CALL velvo_remove_cached_music(int64_t id, const char* format) {
  try {
    return VelvoMusicWrapper::removeCachedMusic(id, text(format)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int32_t VELVO_CALL velvo_clear_cache(void) {
  try {
    return VelvoMusicWrapper::clearCache();
  } catch (...) {
    return 0;
  }
}

void VELVO_CALL velvo_set_cache_limit(int64_t bytes) { VelvoMusicWrapper::setCacheLimit(bytes); }

}  // extern "C"
