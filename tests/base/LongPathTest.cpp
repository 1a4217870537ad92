#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "base/LongPath.h"

namespace {

using velvo::base::extendedLengthPath;

// Stand-ins for the system's full-path call, with its contract: the size
// needed (with the null) when the buffer is too small, the length written
// (without it) when it fits, 0 on failure.
const wchar_t* gAnswer = nullptr;  // what the call resolves any path to; null: failure
int gCalls = 0;

unsigned long answerWith(const wchar_t* text, unsigned long size, wchar_t* buffer) {
  const auto length = static_cast<unsigned long>(std::wcslen(text));
  if (size <= length) return length + 1;
  std::wmemcpy(buffer, text, length + 1);
  return length;
}

unsigned long fixedAnswer(const wchar_t*, unsigned long size, wchar_t* buffer) {
  ++gCalls;
  if (gAnswer == nullptr) return 0;
  return answerWith(gAnswer, size, buffer);
}

// The folder changes between the call that sizes the buffer and the one that
// fills it: the second asks for more room again.
unsigned long growingAnswer(const wchar_t*, unsigned long size, wchar_t* buffer) {
  ++gCalls;
  return answerWith(gCalls == 1 ? L"C:\\a" : L"C:\\a\\longer\\folder", size, buffer);
}

// What the system resolves a path to decides its extended form: a drive
// path takes "\\?\", a share "\\?\UNC\", anything else (a device the system
// maps to "\\.\", a result it cannot make absolute) is left as it was given.
TEST(LongPath, TheResolvedPathDecidesTheExtendedForm) {
  const struct {
    const wchar_t* path;
    const wchar_t* resolved;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\live\\music\\7.mp3", L"C:\\live\\music\\7.mp3", L"\\\\?\\C:\\live\\music\\7.mp3"},
      {L"music/7.mp3", L"D:\\work\\music\\7.mp3", L"\\\\?\\D:\\work\\music\\7.mp3"},
      {L"C:\\", L"C:\\", L"\\\\?\\C:\\"},
      {L"//server/share/7.mp3", L"\\\\server\\share\\7.mp3", L"\\\\?\\UNC\\server\\share\\7.mp3"},
      {L"COM1", L"\\\\.\\COM1", L"COM1"},
      {L"//./pipe/music", L"\\\\.\\pipe\\music", L"//./pipe/music"},
      {L"//?/C:/live/7.mp3", L"\\\\?\\C:\\live\\7.mp3", L"//?/C:/live/7.mp3"},
      {L"music/7.mp3", L"C:", L"music/7.mp3"},
      {L"music/7.mp3", L"relative\\7.mp3", L"music/7.mp3"},
      {L"music/7.mp3", L"", L"music/7.mp3"},
      {L"music/7.mp3", nullptr, L"music/7.mp3"},
  };
  for (const auto& c : cases) {
    gAnswer = c.resolved;
    gCalls = 0;
    const std::wstring path = c.path;
    EXPECT_EQ(extendedLengthPath(path, fixedAnswer), c.expected)
        << std::string(path.begin(), path.end());
  }
}

// Paths the system must not see: the extended and device forms are taken
// literally already, and an empty path names nothing (one of the two copies
// this function replaces handed it to the system call).
TEST(LongPath, LiteralAndEmptyPathsComeBackWithoutAskingTheSystem) {
  const wchar_t* const paths[] = {L"\\\\?\\C:\\live\\music\\7.mp3", L"\\\\?\\UNC\\server\\share\\7.mp3",
                                  L"\\\\.\\pipe\\music", L""};
  for (const wchar_t* path : paths) {
    gAnswer = L"C:\\elsewhere";
    gCalls = 0;
    EXPECT_EQ(extendedLengthPath(path, fixedAnswer), path);
    EXPECT_EQ(gCalls, 0);
  }
}

TEST(LongPath, AnAnswerThatOutgrowsItsBufferLeavesThePath) {
  gCalls = 0;
  EXPECT_EQ(extendedLengthPath(L"music\\7.mp3", growingAnswer), L"music\\7.mp3");
  EXPECT_EQ(gCalls, 2);
}

}  // namespace
