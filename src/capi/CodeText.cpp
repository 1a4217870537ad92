// Words for the codes a C host sees.
#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/velvomusic.h>

namespace codes = velvomusic::codes;

// The C names stand for the library's own codes: one value, two spellings.
static_assert(VELVO_UNREADABLE_ANSWER == codes::kUnreadableAnswer, "C code differs");
static_assert(VELVO_TEMPORARY_FILE_FAILED == codes::kTemporaryFileFailed, "C code differs");
static_assert(VELVO_ANSWER_TOO_LARGE == codes::kAnswerTooLarge, "C code differs");
static_assert(VELVO_NOT_SENT == codes::kNotSent, "C code differs");
static_assert(VELVO_UNSAFE_FORMAT == codes::kUnsafeFormat, "C code differs");
static_assert(VELVO_CANCELLED == codes::kCancelled, "C code differs");
static_assert(VELVO_DOWNLOAD_TOO_LARGE == codes::kDownloadTooLarge, "C code differs");
static_assert(VELVO_NO_WORK_DIRECTORY == codes::kNoWorkDirectory, "C code differs");
static_assert(VELVO_LOCK_UNUSABLE == codes::kLockUnusable, "C code differs");
static_assert(VELVO_NO_DOWNLOAD_ADDRESS == codes::kNoDownloadAddress, "C code differs");
static_assert(VELVO_DOWNLOADED == codes::kDownloaded, "C code differs");

extern "C" const char* VELVO_CALL velvo_code_text(int32_t code) {
  switch (code) {
    case codes::kDownloaded:
      return "done (for a download: its transfer finished)";
    case codes::kUnreadableAnswer:  // also kTemporaryFileFailed
      return "no readable answer from the service, or no temporary file for the download";
    case codes::kAnswerTooLarge:
      return "the service's answer was larger than 64 MiB";
    case codes::kNotSent:
      return "not sent: no key pair to sign the request with";
    case codes::kUnsafeFormat:
      return "the format may not name a file";
    case codes::kCancelled:
      return "the download was cancelled";
    case codes::kDownloadTooLarge:
      return "the download's file was larger than the download size limit";
    case codes::kNoWorkDirectory:
      return "no work directory was set, so there is no cache to download into";
    case codes::kLockUnusable:
      return "something that is not a lock file stands where the download's lock file belongs";
    case codes::kOutOfMemory:
      return "memory ran out while the answer was read";
    case codes::kNoDownloadAddress:
      return "the download answer reported success but gave no address to fetch";
    case VELVO_INVALID_ARGUMENT:
      return "invalid argument: a null handle or callable, or a record too short";
    case VELVO_OUT_OF_RESOURCES:
      return "out of memory, or no thread could be started";
    default:
      break;
  }
  if (code >= 100 && code <= 599) {
    return "an HTTP status of the download address, or the service's own answer code";
  }
  if (code > 0 && code < 100) {
    return "a libcurl result code of a download's transfer, or the service's own answer code";
  }
  return "the service's own answer code";
}
