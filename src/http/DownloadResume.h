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
  Mismatched,  // a 206 answer of another version or another range: not written
  NotTheFile,  // any other answer (an error page): not written
};

// Continuing one download whose connection dropped. Remembers the
// validator of the answer that began the bytes kept (a strong ETag, else
// Last-Modified) and whether that answer announced byte ranges, judges each
// answer against it, and counts the three further requests a download may
// make. No validator or no byte ranges: no continuation. Used by one
// download on its thread.
class DownloadResume {
 public:
  static constexpr int kMaxFurtherRequests = 3;

  // How to use the body of an answer with `status` and `head` to a request
  // for the bytes from `from` on (0: the whole file). A 200 answer becomes
  // the answer that begins the file, and its validator the one to guard
  // later requests with; a 206 answer continues only when it starts at
  // `from`, runs to the end of the file, and neither its length nor its
  // validator differs from what the first answer said.
  BodyUse judge(long status, const ResponseHead& head, std::int64_t from);

  // Whether a request for the rest of the file may follow: the answer that
  // began the file named a validator and byte ranges, and a further
  // request is left. Does not count it.
  bool mayContinue() const;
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
  std::string validator;     // empty: nothing to continue
  bool byEntityTag = false;  // the validator is an ETag, not a date
  bool byteRanges = false;   // the first answer named "bytes" in Accept-Ranges
  std::int64_t length = -1;  // the whole file's length as the first answer gave it
  int furtherRequests = 0;
};

}  // namespace HttpUtils
