#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What one service call or one download did, for a host's own records or
// support desk. Made once per call, after the host's own callable of that
// call has returned, on the call's thread. Holds no secret, signature or
// Authorization value. Times are libcurl's, in microseconds from the start
// of the (last) transfer to each stage, 0 when the stage was not reached
// (or, for tls, on plain HTTP).
struct CallReport {
  // "searchMusic", "searchInspire", "viewInspire", "downloadMusic" (the
  // download endpoint's call) or "download" (the file transfer).
  std::string operation;
  // The client's id of the call: the nonce it was signed with (empty for a
  // download's file transfer and for a call that was not signed).
  std::string nonce;
  // The gateway's requestId when its answer had one; empty otherwise.
  std::string requestId;
  int httpStatus = 0;       // the last answer's HTTP status; 0 when none came
  int curlCode = 0;         // libcurl's result of the last transfer; 0 for none or success
  std::string curlText;     // libcurl's words for curlCode (its error detail when it gave one)
  int code = 0;             // the code the host's callable received
  bool connectionReused = false;  // the last transfer went over a kept connection
  std::int64_t nameLookupMicroseconds = 0;
  std::int64_t connectMicroseconds = 0;
  std::int64_t tlsMicroseconds = 0;
  std::int64_t firstByteMicroseconds = 0;
  std::int64_t totalMicroseconds = 0;
  // Requests sent: 1 normally, 2 when a gateway call was signed anew and
  // sent again, 1 plus the resumptions for a download; 0 when nothing was
  // sent.
  int attempts = 0;
  std::int64_t bytes = 0;  // a download's bytes of the file received in all; 0 for a gateway call
  bool resumed = false;    // a download that continued a cut-off transfer
};

// Receives every CallReport; see VelvoMusicWrapper::setCallReportCallback.
using CallReportCallback = std::function<void(const CallReport& report)>;
