#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/PlayablePath.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using velvo_test::TempDir;

#if defined(_WIN32)
constexpr bool kWindows = true;

// Whether `path` is within what Windows' playback device takes: at most
// 259 characters, all spelled in the ANSI code page.
bool withinDeviceLimits(const std::string& path) {
  const std::wstring wide = fs::u8path(path).wstring();
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
  return wide.size() <= 259 && !lossy;
}
#else
constexpr bool kWindows = false;
bool withinDeviceLimits(const std::string&) { return true; }
#endif

// The device is given each cache file under a name it takes: on Windows
// a path within its limits as it is, one past them (too long, or spelled
// outside the ANSI code page) by its short form, which names the same
// file; a file with no short form (it does not exist) is not reachable.
// Our device on other systems takes every path as it is.
TEST(PlayablePath, TheDeviceReachesEachFileUnderANameItTakes) {
  TempDir dir;
  const fs::path deep = dir.deepFolder();
  const fs::path unicode = dir.path() / fs::u8path("Zo\xC3\xAB-\xE9\x9F\xB3\xE4\xB9\x90");
  fs::create_directories(deep);
  fs::create_directories(unicode);
  const struct {
    const char* name;
    fs::path file;
  } cases[] = {
      {"a short path", dir.path() / "1.wav"},
      {"a path with blanks and a Latin letter", dir.path() / fs::u8path("M\xC3\xBCsik 2.wav")},
      {"a path past 259 characters", deep / "3.wav"},
      {"a path with Chinese letters", unicode / "4.wav"},
  };
  for (const auto& c : cases) {
    velvo_test::writeFile(c.file, "RIFF");
    const std::string path = velvo_test::utf8(c.file);
    const std::optional<std::string> named = velvo_platform::playablePath(path);
    ASSERT_TRUE(named.has_value()) << c.name;
    if (withinDeviceLimits(path)) {
      EXPECT_EQ(*named, path) << c.name;
      continue;
    }
    EXPECT_NE(*named, path) << c.name;
    EXPECT_TRUE(withinDeviceLimits(*named)) << c.name << ": " << *named;
    EXPECT_TRUE(fs::equivalent(fs::u8path(*named), c.file)) << c.name << ": " << *named;
  }

  const std::string missing = velvo_test::utf8(deep / "5.wav");
  if (kWindows) {
    EXPECT_FALSE(velvo_platform::playablePath(missing).has_value()) << "too long, and no short form";
  } else {
    EXPECT_EQ(velvo_platform::playablePath(missing), missing);
  }
}

}  // namespace
