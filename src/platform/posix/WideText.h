#pragma once

#include <string>

namespace velvo_platform {

// The UTF-8 path that the POSIX file calls take, for the file calls, which
// throw nothing: base::encodeUtf8 of `path` in `out`; false when memory ran
// out.
bool toUtf8(const std::wstring& path, std::string& out) noexcept;

}  // namespace velvo_platform
