/*
 * Compares the spelling that extendedLengthPath gives a path with the expected text, without
 * creating files. The table holds results written out in full; the relative path's result is put
 * together from the process's current folder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/win/LongPath.h"

namespace {

// Drops the upper part of each character, so it suits ASCII text only, as the paths in the table
// are; it serves the failure messages.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The extended-length form that the Windows file calls take past MAX_PATH:
// literal to the system, so everything the short form resolves is
// resolved before the prefix goes on.
TEST(LongPath, AbsolutePathsTakeTheExtendedLengthForm) {
  struct Case {
    const wchar_t* path;
    const wchar_t* expected;
  } const cases[] = {
      {L"C:\\live\\music\\7.mp3", L"\\\\?\\C:\\live\\music\\7.mp3"},
      {L"C:/live/music/7.mp3", L"\\\\?\\C:\\live\\music\\7.mp3"},
      {L"C:\\live\\.\\old\\..\\music\\\\7.mp3", L"\\\\?\\C:\\live\\music\\7.mp3"},
      {L"\\\\server\\share\\music\\7.mp3", L"\\\\?\\UNC\\server\\share\\music\\7.mp3"},
      {L"//server/share/music/7.mp3", L"\\\\?\\UNC\\server\\share\\music\\7.mp3"},
      {L"\\\\?\\C:\\live\\music\\7.mp3", L"\\\\?\\C:\\live\\music\\7.mp3"},
      {L"\\\\.\\pipe\\music", L"\\\\.\\pipe\\music"},
      {L"//./pipe/music", L"//./pipe/music"},
      {L"NUL", L"NUL"},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(velvo_platform::extendedLengthPath(c.path), c.expected) << narrow(c.path);
  }
}

TEST(LongPath, RelativePathsResolveAgainstTheCurrentFolder) {
  wchar_t current[MAX_PATH * 4] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, current);
  ASSERT_GT(length, 0u);
  std::wstring folder(current, length);
  // At the root of a drive the current folder already ends in a backslash (C:\), and a second one
  // would make the expected path C:\\music.
  if (folder.back() != L'\\') folder.push_back(L'\\');
  EXPECT_EQ(velvo_platform::extendedLengthPath(L"music/7.mp3"), L"\\\\?\\" + folder + L"music\\7.mp3");
}

}  // namespace
