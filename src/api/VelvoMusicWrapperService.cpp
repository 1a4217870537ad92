#include "api/VelvoMusicWrapperImpl.h"

// Service operations. The service client does not reach the remote service
// yet, so each operation only releases its callables, as it does when no
// client is present.

void VelvoMusicWrapperImpl::searchMusic(const MusicSearchParams&, MusicListCallback) {}

void VelvoMusicWrapperImpl::searchInspire(int, int, const std::string&, const std::string&,
                                          InspireListCallback) {}

void VelvoMusicWrapperImpl::viewInspire(int, int, std::int64_t, MusicListCallback) {}

void VelvoMusicWrapperImpl::downloadMusic(const std::string&, std::int64_t, int,
                                          const std::string&, const std::string&,
                                          DownloadProgressCallback, DownloadCompleteCallback) {}
