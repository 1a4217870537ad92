/*
 * Copies an ended transfer's outcome into a plain record: first the result code and its words,
 * which need no handle, then what the handle can be asked, where a failed query leaves a default
 * rather than an error.
 */
#include "http/TransferFigures.h"

namespace HttpUtils {
namespace {

// A failed query also gives 0, so callers cannot tell it from a stage never reached.
std::int64_t micros(CURL* easy, CURLINFO info) {
  curl_off_t value = 0;
  return curl_easy_getinfo(easy, info, &value) == CURLE_OK ? static_cast<std::int64_t>(value) : 0;
}

}  // namespace

TransferFigures collectTransferFigures(CURL* easy, CURLcode result, const char* errorDetail) {
  TransferFigures figures;
  figures.curlCode = static_cast<int>(result);
  if (result != CURLE_OK) {
    figures.curlText = errorDetail != nullptr && errorDetail[0] != '\0' ? errorDetail
                                                                        : curl_easy_strerror(result);
  }
  // Without a handle, status, reuse and times keep their defaults.
  if (easy == nullptr) return figures;
  long status = 0;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) figures.httpStatus = status;
  // A request that went out without a new connection went over a kept one.
  long connects = 0;
  long sent = 0;
  // Zero connects alone proves no reuse: a transfer that ended before sending has 0 connects and 0
  // bytes, and stays false.
  if (curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK &&
      curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK) {
    figures.connectionReused = connects == 0 && sent > 0;
  }
  // The times are cumulative, so a stage's length is a difference: connect 30000 and TLS 80000
  // mean a 50000 microsecond handshake.
  figures.nameLookupMicroseconds = micros(easy, CURLINFO_NAMELOOKUP_TIME_T);
  figures.connectMicroseconds = micros(easy, CURLINFO_CONNECT_TIME_T);
  figures.tlsMicroseconds = micros(easy, CURLINFO_APPCONNECT_TIME_T);
  figures.firstByteMicroseconds = micros(easy, CURLINFO_STARTTRANSFER_TIME_T);
  figures.totalMicroseconds = micros(easy, CURLINFO_TOTAL_TIME_T);
  return figures;
}

}  // namespace HttpUtils
