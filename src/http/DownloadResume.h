#pragma once

#include <cstdint>
#include <string>

#include "http/ResponseHead.h"

namespace HttpUtils {

// What a download does with the body of one answer.
enum class BodyUse {
  Undecided,   // no byte of the answer's body has arrived yet
  Whole,       // a 200 answer: the file from its first byte
  Continues,   // a 206 answer that goes on from the bytes kept, of the same version
  Tail,        // a 206 answer with the end of the file, asked for first
  Mismatched,  // a 206 answer of another version or another range: not written
  NotTheFile,  // any other answer (an error page): not written
};

// Continuing one download whose connection dropped. Remembers the
// validators of the answer that began the bytes kept and whether it
// announced byte ranges, judges each answer against them, and counts the
// three further requests a download may make. The rest is asked for under
// a strong ETag, or under Last-Modified when that answer named no ETag at
// all; a weak ETag ("W/...") guards nothing, since a server may send
// other bytes under it. No validator or no byte ranges: no continuation.
// Used by one download on its thread.
class DownloadResume {
 public:
  static constexpr int kMaxFurtherRequests = 3;

  // How to use the body of an answer with `status` and `head` to a request
  // for the bytes from `from` to `to` (`to` -1: to the end of the file;
  // `from` 0 and `to` -1: the whole file). A 200 answer becomes the answer
  // that begins the file, and its validators the ones to guard later
  // requests with; a 206 answer continues only when it starts at `from`,
  // ends at `to` (or at the end of the file), has the first answer's
  // length, carries the first answer's strong ETag when it had one, and
  // names no validator that the first answer did not name alike. Whether
  // the bytes of the range all arrive is for the transfer to count.
  BodyUse judge(long status, const ResponseHead& head, std::int64_t from, std::int64_t to = -1);
  // The same for the first request of a download that asked for the last
  // `count` bytes first (a suffix range). A 200 answer is the whole file,
  // as above. A 206 answer that ends at the end of the file and starts
  // `count` bytes before it (at 0 for a shorter file: then it is the
  // whole file) becomes the answer that begins the file, as a 200 would,
  // and says byte ranges by itself; any other 206 is Mismatched, any other
  // answer NotTheFile.
  BodyUse judgeTail(long status, const ResponseHead& head, std::int64_t count);

  // Whether a request for the rest of the file may follow: the answer that
  // began the file named a validator and byte ranges, and a further
  // request is left. Does not count it.
  bool mayContinue() const;
  // Whether the answer that began the file named a validator to guard a
  // range with.
  bool guarded() const { return !validator.empty(); }
  // Whether a further request of any kind is left.
  bool requestLeft() const { return furtherRequests < kMaxFurtherRequests; }
  // Counts one further request.
  void countRequest() { ++furtherRequests; }
  // Forgets the validator: the file starts over with a whole request.
  void forget();

  // The header line that makes the server send the rest only of the same
  // version ("If-Range: <validator>"); valid when mayContinue().
  std::string ifRangeLine() const { return "If-Range: " + validator; }

 private:
  // Takes the validators of the answer that begins the file.
  void begin(const ResponseHead& head, bool ranges, std::int64_t wholeLength);

  std::string validator;     // empty: nothing to continue
  bool byEntityTag = false;  // the validator is an ETag, not a date
  std::string entityTag;     // the first answer's ETag and Last-Modified, as sent
  std::string lastModified;
  bool byteRanges = false;   // the first answer named "bytes" in Accept-Ranges
  std::int64_t length = -1;  // the whole file's length as the first answer gave it
  int furtherRequests = 0;
};

}  // namespace HttpUtils
