#pragma once

#include <optional>
#include <string>

namespace velvo_platform {

// `path` in the form that the wide Windows file calls take at any length,
// past the 260 characters of MAX_PATH: the extended-length form
// "\\?\C:\..." (or "\\?\UNC\server\share\..."), made absolute against the
// current folder, with "/" turned to "\" and "." and ".." resolved as the
// system resolves them for the short form. A path in the "\\?\" or "\\.\"
// form already, an empty one and one the system cannot make absolute come
// back unchanged. Throws std::bad_alloc only.
std::wstring extendedLengthPath(const std::wstring& path);

// The same for the file calls, which throw nothing: empty when memory ran
// out.
std::optional<std::wstring> longForm(const std::wstring& path) noexcept;

}  // namespace velvo_platform
