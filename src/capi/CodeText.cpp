// Words for the codes a C host sees.
#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/velvomusic.h>

#include "api/CodeMeanings.h"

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

// Words from the library's one table (api/CodeMeanings), for a code of
// either context.
extern "C" const char* VELVO_CALL velvo_code_text(int32_t code) {
  return velvo_api::codeMeaningAnyContext(code);
}
