/*
 * Calls `fullPath` twice, first for the size and then for the text, and picks the prefix by the
 * shape of the result.
 */
#include "base/LongPath.h"

namespace velvo::base {

std::wstring extendedLengthPath(const std::wstring& path, FullPathCall fullPath) {
  if (path.empty() || path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0) return path;
  const unsigned long needed = fullPath(path.c_str(), 0, nullptr);
  if (needed == 0) return path;
  std::wstring full(needed, L'\0');
  const unsigned long written = fullPath(path.c_str(), needed, &full[0]);
  // `needed` counts the null, so a result that fits is at most needed - 1.
  if (written == 0 || written >= needed) return path;
  full.resize(written);
  // A device name resolves to the "\\.\" form, which is no share.
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return path;
  // The share's own two backslashes are dropped: "\\srv\m" becomes "\\?\UNC\srv\m".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  return path;
}

}  // namespace velvo::base
