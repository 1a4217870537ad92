#pragma once

#include <optional>
#include <string>

namespace velvo_platform {

// base::extendedLengthPath with the system's own full-path call: `path`
// made absolute against the current folder and drive as the system resolves
// the short form, in the extended-length form the wide file calls take past
// MAX_PATH. Throws std::bad_alloc only.
std::wstring extendedLengthPath(const std::wstring& path);

// The same for the file calls, which throw nothing: empty when memory ran
// out.
std::optional<std::wstring> longForm(const std::wstring& path) noexcept;

}  // namespace velvo_platform
