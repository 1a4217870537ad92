#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velvo_platform {

// The file a download is writing, as a player reads it while it arrives.
// The download (the writer) says what it wrote where; a reader reads the
// file itself and waits for bytes that have not arrived. Bytes are known
// by ranges, so the end of the file may arrive first (a Range request for
// the tail) and then the rest from the start.
//
// The reader opens the file to share reading, writing and deletion with
// the writer (on Windows FILE_SHARE_READ | FILE_SHARE_WRITE |
// FILE_SHARE_DELETE), so the download's move into place still works, and
// keeps its handle across that move; when the file starts over (made anew
// by the download) it opens the new one.
//
// Thread safety: every member may be called from any thread; read may
// block, the others never do.
class ArrivingFile {
 public:
  // `path`: the temporary file (wide, as FileOps takes it) the download
  // writes.
  explicit ArrivingFile(std::wstring path);
  ~ArrivingFile();
  ArrivingFile(const ArrivingFile&) = delete;
  ArrivingFile& operator=(const ArrivingFile&) = delete;

  // ---- The writer's side (the download's thread) ----
  // The whole length of the file in bytes, from the answer's
  // Content-Length or the whole length of its Content-Range.
  void setLength(std::int64_t bytes);
  // Bytes [offset, offset + count) are written to the file and flushed.
  void wrote(std::int64_t offset, std::int64_t count);
  // The file was made anew (another version of it, or the whole file sent
  // again): every byte said before is gone, the length too.
  void startOver();
  // The download ended: whole (every byte of the length is there, and the
  // file may have been moved into place already), or failed with `reason`
  // (words for a person). Wakes every reader; nothing arrives after it.
  void finished(bool whole, const std::string& reason);

  // ---- The reader's side ----
  enum class ReadStatus {
    Data,       // `got` bytes (at least 1) were read
    End,        // `offset` is at or past the whole length: nothing to read
    Failed,     // the download failed (see failureReason) or the file
                // could not be read
    Cancelled,  // cancelReads was called
  };
  // Reads up to `size` bytes at `offset` into `out`, as many as have
  // arrived contiguously from `offset` on; when none have, waits until
  // some do, the download ends, or cancelReads. While it waits,
  // isWaiting() is true and the waiting observer hears it.
  ReadStatus read(std::int64_t offset, void* out, std::size_t size, std::size_t& got);
  // Waits, as read does (isWaiting, the observer), until `count` bytes
  // from `offset` on have arrived contiguously (fewer when the length ends
  // them first): Data then, else End, Failed or Cancelled as read says.
  // Reads nothing: a reader that ran dry asks for a margin once instead of
  // waiting at every piece. When `hurry` (may be empty) answers true,
  // asked every 50 ms, it ends with Data once any byte is there, or with
  // Cancelled at once when none is.
  ReadStatus waitForBytes(std::int64_t offset, std::int64_t count, const std::function<bool()>& hurry);
  // The whole length, -1 while not known.
  std::int64_t length() const;
  // Waits until the length is known or the download ended or cancelReads;
  // the length, or -1.
  std::int64_t waitForLength();
  // How many bytes from `offset` on have arrived contiguously (no wait).
  std::int64_t arrivedFrom(std::int64_t offset) const;
  // Whether every byte of the length has arrived, or the download ended.
  bool whole() const;
  bool failed() const;
  std::string failureReason() const;
  // Whether a read waits for bytes now.
  bool isWaiting() const;
  // Called (on the reader's thread, with no lock held) with true when a
  // read starts to wait for bytes and false when it has them again; set
  // once, before the first read.
  void setWaitingObserver(std::function<void(bool waiting)> observer);
  // Ends every wait, now and later, with Cancelled (the player let go).
  void cancelReads();

 private:
  // Implementation is the writer of this header's choice (ranges, a
  // mutex and a condition variable, the platform's shared-read handle).
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace velvo_platform
