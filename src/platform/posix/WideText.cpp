/*
 * Turns any exception of the encoder into false, since one leaving a noexcept function would end
 * the process.
 */
#include "platform/posix/WideText.h"

#include "base/Utf8.h"

namespace velvo_platform {

bool toUtf8(const std::wstring& path, std::string& out) noexcept {
  try {
    out = velvo::base::encodeUtf8(path);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace velvo_platform
