#pragma once

#include <string>

namespace velvo_api {

// The music subdirectory of `directory`: when the last character is neither
// `separator` nor "/", `separator` is added first; then "music" and
// `separator` are appended. An empty `directory` gives empty text.
// Windows passes a backslash (so "\" and "/" both end a directory); POSIX
// passes "/", where a backslash is an ordinary character of a name.
std::string musicSubdirectory(const std::string& directory, char separator);

}  // namespace velvo_api
