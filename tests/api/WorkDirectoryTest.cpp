#include <gtest/gtest.h>

#include <string>

#include "api/WorkDirectory.h"

namespace {

using velvo_api::musicSubdirectory;

struct DirectoryCase {
  char separator;
  const char* given;
  const char* expected;
};

const DirectoryCase kCases[] = {
    // Windows: a backslash and a slash both end a directory.
    {'\\', "D:\\app", "D:\\app\\music\\"},
    {'\\', "D:\\app\\", "D:\\app\\music\\"},
    {'\\', "D:/app/", "D:/app/music\\"},
    {'\\', "X", "X\\music\\"},
    {'\\', "D:\\app\\music\\", "D:\\app\\music\\music\\"},
    {'\\', "", ""},
    // POSIX: only a slash ends a directory; a backslash is part of a name.
    {'/', "/srv/app", "/srv/app/music/"},
    {'/', "/srv/app/", "/srv/app/music/"},
    {'/', "D:\\app", "D:\\app/music/"},
    {'/', "D:\\app\\", "D:\\app\\/music/"},
    {'/', "X", "X/music/"},
    {'/', "/srv/app/music/", "/srv/app/music/music/"},
    {'/', "", ""},
};

TEST(MusicSubdirectory, AppendsTheSubdirectoryWithThePlatformSeparator) {
  for (const auto& c : kCases) {
    EXPECT_EQ(musicSubdirectory(c.given, c.separator), c.expected)
        << "separator '" << c.separator << "', directory \"" << c.given << "\"";
  }
}

}  // namespace
