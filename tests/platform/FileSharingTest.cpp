// Windows only: a file that another program holds open for a moment (an
// indexer, a virus scanner), with a share mode that refuses its move or
// deletion, is moved or deleted once it lets go; held for longer than the
// retries last, the call fails and leaves the files as they were.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include <velvomusic/host/StringConvert.h>

#include "platform/FileOps.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using velvo_platform::FileError;
using velvo_test::TempDir;

std::wstring wide(const fs::path& path) { return util::stringToWString(velvo_test::utf8(path)); }

enum class Call { Move, Delete };
enum class Held { Source, Destination };
enum class Hold { Briefly, Throughout };

TEST(FileSharing, MoveAndDeleteWaitBrieflyForAHolderToLetGo) {
  const struct {
    const char* name;
    Call call;
    Held held;
    Hold hold;
    FileError expected;
  } cases[] = {
      {"move, the source held briefly", Call::Move, Held::Source, Hold::Briefly, FileError::None},
      {"move, the destination held briefly", Call::Move, Held::Destination, Hold::Briefly, FileError::None},
      {"delete, held briefly", Call::Delete, Held::Source, Hold::Briefly, FileError::None},
      {"move, the destination held throughout", Call::Move, Held::Destination, Hold::Throughout,
       FileError::AccessDenied},
      {"delete, held throughout", Call::Delete, Held::Source, Hold::Throughout, FileError::AccessDenied},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path source = dir.path() / "7.wav.tempfile";
    const fs::path destination = dir.path() / "7.wav";
    velvo_test::writeFile(source, "new");
    velvo_test::writeFile(destination, "old");

    // Read access shared for reading alone: no rename, no deletion.
    const HANDLE holder = CreateFileW(wide(c.held == Held::Source ? source : destination).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.name;
    std::promise<void> callReturned;
    std::thread letGo([&, hold = c.hold, returned = callReturned.get_future()]() mutable {
      if (hold == Hold::Briefly) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      } else {
        returned.wait();
      }
      CloseHandle(holder);
    });
    const FileError result = c.call == Call::Move ? velvo_platform::moveFileReplacing(wide(source), wide(destination))
                                                  : velvo_platform::deleteFile(wide(source));
    callReturned.set_value();
    letGo.join();

    EXPECT_EQ(result, c.expected) << c.name;
    const bool done = c.expected == FileError::None;
    EXPECT_EQ(fs::exists(source), !done) << c.name;
    if (c.call == Call::Move) {
      EXPECT_EQ(velvo_test::readFile(destination), done ? "new" : "old") << c.name;
    }
  }
}

}  // namespace
