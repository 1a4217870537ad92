/*
 * Forwards UTF-8 to wide text conversion to the base decoder.
 */
#include <velvomusic/host/StringConvert.h>

#include "base/Utf8.h"

namespace util {

std::wstring stringToWString(const std::string& text) { return velvo::base::decodeUtf8(text); }

}  // namespace util
