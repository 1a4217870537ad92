#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace HttpUtils {

// What libcurl measured of one finished transfer, read from its easy
// handle whichever way the transfer ran (curl_easy_perform, or a multi
// handle once it reported the transfer done). Times are microseconds from
// the transfer's start to each stage (CURLINFO_*_TIME_T); 0 for a stage
// not reached.
struct TransferFigures {
  int curlCode = 0;         // the transfer's result
  std::string curlText;     // its words: libcurl's error detail, else curl_easy_strerror
  long httpStatus = 0;      // the last answer's status; 0 when none came
  bool connectionReused = false;  // the request went over a kept connection
  std::int64_t nameLookupMicroseconds = 0;
  std::int64_t connectMicroseconds = 0;
  std::int64_t tlsMicroseconds = 0;  // the TLS handshake's end; 0 for plain HTTP
  std::int64_t firstByteMicroseconds = 0;
  std::int64_t totalMicroseconds = 0;
};

// Reads the figures of the transfer that just ended on `easy` with
// `result`; `errorDetail` is the handle's CURLOPT_ERRORBUFFER (or null).
// Never throws but for std::bad_alloc.
TransferFigures collectTransferFigures(CURL* easy, CURLcode result, const char* errorDetail);

}  // namespace HttpUtils
