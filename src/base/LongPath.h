#pragma once

#include <string>

namespace velvo::base {

// The system call that makes a path absolute by the system's own rules ("/"
// to "\", "." and "..", the current folder and drive), with the contract of
// the Windows full-path call: given a buffer of `size` characters it returns
// the length written (without the terminating null) when the result fits,
// the size needed (with the null) when it does not, and 0 on failure.
using FullPathCall = unsigned long (*)(const wchar_t* path, unsigned long size, wchar_t* buffer);

// `path` in the form that the wide Windows file calls take at any length,
// past the 260 characters of MAX_PATH: the extended-length form
// "\\?\C:\..." (or "\\?\UNC\server\share\..."). That form is taken
// literally, so `fullPath` resolves the path first. A path in the "\\?\" or
// "\\.\" form already, an empty one, one that resolves to a device ("\\.\"),
// and one that `fullPath` cannot make absolute or whose answer outgrew its
// buffer come back unchanged. Pure apart from `fullPath`; throws
// std::bad_alloc only.
std::wstring extendedLengthPath(const std::wstring& path, FullPathCall fullPath);

}  // namespace velvo::base
