/*
 * Binds the shared path conversion to GetFullPathNameW and offers it in two forms, one that lets
 * exceptions through and one that turns them into an empty optional.
 */
#include "platform/win/LongPath.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "base/LongPath.h"

namespace velvo_platform {

namespace {

unsigned long systemFullPath(const wchar_t* path, unsigned long size, wchar_t* buffer) {
  return GetFullPathNameW(path, size, buffer, nullptr);
}

}  // namespace

std::wstring extendedLengthPath(const std::wstring& path) {
  return velvo::base::extendedLengthPath(path, systemFullPath);
}

std::optional<std::wstring> longForm(const std::wstring& path) noexcept {
  try {
    return extendedLengthPath(path);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace velvo_platform
