#include "http/FileRequest.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <utility>
#include <vector>

#include <velvomusic/api/ResultCodes.h>
#include <velvomusic/host/StringConvert.h>

#include "base/CacheSuffixes.h"
#include "http/CurlHandle.h"
#include "http/CurlOptions.h"
#include "http/CurlTrace.h"
#include "http/DownloadResume.h"
#include "http/ResponseHead.h"
#include "http/TlsVerification.h"
#include "platform/ArrivingFile.h"
#include "platform/FileOps.h"
#include "platform/Log.h"

namespace HttpUtils {
namespace {

// Owns the temporary file from its opening to its removal: closes the
// stream if it is still open and deletes the file, on every way out.
class TemporaryFile {
 public:
  TemporaryFile(std::FILE*& stream, std::wstring path) : stream(stream), path(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    close();
    remove();
  }

  // Closes the stream; false when buffered data could not be written.
  bool close() {
    if (stream == nullptr) return true;
    const bool closed = std::fclose(stream) == 0;
    stream = nullptr;
    return closed;
  }
  // Deletes the file; after a successful move there is nothing left, and
  // that failure is ignored.
  void remove() {
    if (removed) return;
    removed = true;
    velvo_platform::deleteFile(path);
  }
  const std::wstring& name() const { return path; }

 private:
  std::FILE*& stream;
  std::wstring path;
  bool removed = false;
};

std::string cookieText(const std::map<std::string, std::string>& cookies) {
  std::string text;
  for (const auto& [name, value] : cookies) {
    text += name;
    text += '=';
    text += value;
    text += ';';
  }
  return text;
}

}  // namespace

// The state of one perform that the callbacks share with the download.
struct FileRequest::Transfer {
  CURL* handle = nullptr;
  std::wstring temporaryName;
  ResponseHead head;  // of the answer now arriving
  DownloadResume resume;
  std::int64_t kept = 0;       // bytes of the file written to the temporary file, wherever they lie
  std::int64_t askedFrom = 0;  // first byte the running request asked for; 0: all
  std::int64_t askedTo = -1;   // last byte the running request asked for; -1: to the end
  std::int64_t tailAsked = 0;  // the running request asked for this many bytes at the end; 0: not so
  // Where the bytes of the file lie: from 0 on (`fromStart` of them), and,
  // when the end was asked for first, from `tailAt` to the whole `length`
  // (`tail` of them); tailAt -1: no such part.
  std::int64_t fromStart = 0;
  std::int64_t tailAt = -1;
  std::int64_t tail = 0;
  std::int64_t length = -1;
  // The running answer writes its next byte at `at`, and none at or past
  // `end` (-1: no bound but the size limit); `keptBefore` were kept when
  // it began.
  std::int64_t at = 0;
  std::int64_t end = -1;
  std::int64_t keptBefore = 0;
  // What settle chose for the next request: the last byte it asks for (-1:
  // to the end), and whether it is the planned request for the rest after
  // the end arrived (no continuation after a drop: not counted as one).
  std::int64_t nextTo = -1;
  bool nextPlanned = false;
  BodyUse use = BodyUse::Undecided;
  std::int64_t maxBytes = FileRequest::kDefaultSizeLimit;
  bool tooLarge = false;  // the file passed, or was announced past, maxBytes
  char errorDetail[CURL_ERROR_SIZE] = "";  // libcurl's words for the last request's failure
};

namespace {

constexpr long kMaxRedirects = 5;

// A connection lost before the answer was whole, as libcurl reports it:
// closed before the announced end, reset, closed within the head or before
// the answer began; or a continuation that ended, by its length or by a
// close, before the last byte of its range (`shortRange`).
bool connectionDropped(CURLcode performed, const ResponseHead& head, bool shortRange) {
  return performed == CURLE_PARTIAL_FILE || performed == CURLE_RECV_ERROR || performed == CURLE_GOT_NOTHING ||
         (performed == CURLE_OK && (!head.complete || shortRange));
}

}  // namespace

FileRequest::FileRequest(std::int64_t id, std::string url, const std::string& path)
    : url(std::move(url)), path(path), id(id) {}

bool FileRequest::startOver() {
  if (file != nullptr) std::fclose(file);  // what it held is dropped anyway
  file = nullptr;
  // Whatever stands at the temporary path goes, a link included (never what
  // it points to), and a new file is made there, never through a link.
  velvo_platform::deleteFile(transfer->temporaryName);
  if (arriving) arriving->startOver();
  file = velvo_platform::createFileForWriting(transfer->temporaryName).file;
  transfer->kept = 0;
  transfer->fromStart = 0;
  transfer->tailAt = -1;
  transfer->tail = 0;
  transfer->length = -1;
  transfer->at = 0;
  return file != nullptr;
}

void FileRequest::judgeAnswer(long status) {
  Transfer& state = *transfer;
  state.use = state.tailAsked > 0 ? state.resume.judgeTail(status, state.head, state.tailAsked)
                                  : state.resume.judge(status, state.head, state.askedFrom, state.askedTo);
  state.keptBefore = state.kept;
  if (state.use == BodyUse::Whole) {
    if (state.kept > 0 && !startOver()) state.use = BodyUse::Mismatched;  // nothing to write into: stop
    // The file from its first byte: no part of it lies elsewhere (an end
    // that was asked for and never came is forgotten).
    state.keptBefore = 0;
    state.fromStart = 0;
    state.tailAt = -1;
    state.tail = 0;
    state.length = -1;
    state.at = 0;
    state.end = -1;
  } else if (state.use == BodyUse::Tail || state.use == BodyUse::Continues) {
    // A range goes where its bytes belong in the file.
    if (state.use == BodyUse::Tail) {
      state.tailAt = state.head.rangeFirst;
      state.length = state.head.rangeLength;
    }
    state.at = state.head.rangeFirst;
    state.end = state.head.rangeLast + 1;
    if (file == nullptr || !velvo_platform::seekFile(file, state.at)) state.use = BodyUse::Mismatched;
  }
  if (!arriving) return;
  // A whole answer to the request for the end is a 206 of the whole file.
  const std::int64_t whole = status == 206 ? state.head.rangeLength : state.head.contentLength;
  if (state.use == BodyUse::Whole && whole >= 0) {
    arriving->setLength(whole);
  } else if ((state.use == BodyUse::Continues || state.use == BodyUse::Tail) && state.head.rangeLength >= 0) {
    arriving->setLength(state.head.rangeLength);
  }
}

std::size_t FileRequest::writeFileData(char* data, std::size_t size, std::size_t count, void* request) {
  auto* self = static_cast<FileRequest*>(request);
  Transfer* transfer = self->transfer;
  if (transfer != nullptr) {
    if (transfer->use == BodyUse::Undecided) {
      long status = 0;
      curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
      try {
        self->judgeAnswer(status);
      } catch (...) {
        return 0;  // an exception must not cross libcurl's C frames
      }
    }
    if (transfer->use == BodyUse::NotTheFile) return size * count;
    if (transfer->use == BodyUse::Mismatched) return 0;
    const auto arriving = static_cast<std::int64_t>(size * count);
    if (transfer->end >= 0 && arriving > transfer->end - transfer->at) {
      // More than its Content-Range named: not the bytes it claims to be.
      transfer->use = BodyUse::Mismatched;
      return 0;
    }
    if (arriving > transfer->maxBytes - transfer->kept) {
      transfer->tooLarge = true;
      return 0;
    }
  }
  if (self->file == nullptr) return 0;
  const std::size_t written = std::fwrite(data, size, count, self->file) * size;
  if (transfer != nullptr) {
    const auto bytes = static_cast<std::int64_t>(written);
    const std::int64_t at = transfer->at;
    // Bytes at or past the end's first byte are the end's.
    if (transfer->tailAt >= 0 && at >= transfer->tailAt) {
      transfer->tail += bytes;
    } else {
      transfer->fromStart += bytes;
    }
    transfer->at += bytes;
    transfer->kept += bytes;
    // A reader reads the file itself: the bytes reach it before it hears
    // of them.
    if (self->arriving && written > 0) {
      if (std::fflush(self->file) != 0) return 0;
      self->arriving->wrote(at, bytes);
    }
  }
  return written;
}

int FileRequest::reportProgress(void* request, curl_off_t expected, curl_off_t received, curl_off_t,
                                curl_off_t) {
  auto* self = static_cast<FileRequest*>(request);
  if (self->stopRequested != nullptr && self->stopRequested->load()) return 1;
  const Transfer* transfer = self->transfer;
  if (transfer == nullptr) return 0;
  // Only the body of the file counts: an error page or the body of a
  // redirect would otherwise be reported as the download's progress. A
  // range counts with the bytes kept before it, wherever in the file they
  // lie, as a share of the whole length its Content-Range names (not of
  // its own length, which may end short of the file).
  curl_off_t before = 0;
  curl_off_t whole = expected;
  if (transfer->use == BodyUse::Continues || transfer->use == BodyUse::Tail) {
    before = transfer->keptBefore;
    whole = transfer->head.rangeLength;
  } else if (transfer->use != BodyUse::Whole) {
    return 0;
  }
  if (whole <= 0) return 0;
  const int percent = static_cast<int>(static_cast<double>(before + received) * 100.0 /
                                       static_cast<double>(whole));
  if (percent <= self->lastPercent) return 0;
  if (self->onProgress) {
    self->lastPercent = percent;
    try {
      self->onProgress(self->id, percent);
    } catch (...) {
      // An exception must not cross libcurl's C frames; stop the transfer.
      return 1;
    }
  }
  return 0;
}

std::size_t FileRequest::readHeaderLine(char* line, std::size_t size, std::size_t count, void* request) {
  Transfer* transfer = static_cast<FileRequest*>(request)->transfer;
  if (transfer == nullptr) return 0;
  ResponseHead& head = transfer->head;
  const std::size_t taken = ResponseHead::onHeaderLine(line, size, count, &head);
  if (taken != size * count || !head.complete) return taken;
  // Only the head of an answer that may carry the file announces its size:
  // a redirect's or an error page's length is not the file's.
  const std::int64_t announced = head.status == 200 ? head.contentLength
                                 : head.status == 206 ? head.rangeLength
                                                      : -1;
  if (announced > transfer->maxBytes) {
    transfer->tooLarge = true;
    return 0;
  }
  return taken;
}

CURLcode FileRequest::setFirstOptions(CurlHandle& handle, long limit, const PeerTrust& trust) {
  CurlOptions options(handle.get());
  if (!body.empty()) {
    if (body.size() > static_cast<std::size_t>(LONG_MAX)) options.fail(CURLE_BAD_FUNCTION_ARGUMENT);
    options.set(CURLOPT_POST, 1L);
    options.set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    options.set(CURLOPT_POSTFIELDS, body.c_str());
  }
  const std::string cookie = cookieText(cookies);  // libcurl keeps its own copy
  if (!cookie.empty()) options.set(CURLOPT_COOKIE, cookie.c_str());
  if (!handle.appendHeader("Connection: close")) options.fail(CURLE_OUT_OF_MEMORY);
  options.set(CURLOPT_HTTPHEADER, handle.headers());
  options.set(CURLOPT_PRIVATE, static_cast<void*>(this));
  options.set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
  options.set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  options.set(CURLOPT_WRITEFUNCTION, &FileRequest::writeFileData);
  options.set(CURLOPT_HEADERFUNCTION, &FileRequest::readHeaderLine);
  options.set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  options.set(CURLOPT_NOPROGRESS, 0L);
  options.set(CURLOPT_XFERINFOFUNCTION, &FileRequest::reportProgress);
  options.set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  options.set(CURLOPT_FOLLOWLOCATION, 1L);
  // Addresses come from the service and from the servers it points to: a
  // file: or any other scheme would read what is not the track.
  options.webProtocolsOnly();
  options.set(CURLOPT_MAXREDIRS, kMaxRedirects);
  options.set(CURLOPT_NOSIGNAL, 1L);
  requireVerifiedPeer(options, trust);
  options.set(CURLOPT_FORBID_REUSE, 1L);
  options.set(CURLOPT_TCP_KEEPALIVE, 1L);
  options.set(CURLOPT_TCP_KEEPIDLE, 120L);
  options.set(CURLOPT_TCP_KEEPINTVL, 60L);
  options.set(CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
  options.set(CURLOPT_CONNECTTIMEOUT, connectTimeout > 0 ? static_cast<long>(connectTimeout) : 5L);
  options.set(CURLOPT_TIMEOUT, limit);
  options.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  options.set(CURLOPT_LOW_SPEED_TIME, 12L);
  // Receive in 100 KiB pieces, as the curl tool does: libcurl's 16 KiB
  // default costs about a tenth of the throughput in read and write calls.
  options.set(CURLOPT_BUFFERSIZE, 100L * 1024);
  options.set(CURLOPT_ERRORBUFFER, static_cast<char*>(transfer->errorDetail));
  // The end of the file first, when asked: a GET of the last bytes.
  transfer->tailAsked = body.empty() && tailFirst > 0 ? tailFirst : 0;
  const std::string suffix = "-" + std::to_string(transfer->tailAsked);  // libcurl copies it
  if (transfer->tailAsked > 0) options.set(CURLOPT_RANGE, suffix.c_str());
  traceWhenDebugging(options, "download");
  options.set(CURLOPT_URL, url.c_str());
  return options.result();
}

std::int64_t FileRequest::settle(CURLcode performed, bool timeLeft) {
  Transfer& state = *transfer;
  state.nextTo = -1;
  state.nextPlanned = false;
  long status = 0;
  const CURLcode queried = curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
  if (state.tooLarge) {
    code = velvomusic::codes::kDownloadTooLarge;
    return -1;
  }
  if (state.use == BodyUse::Undecided && performed == CURLE_OK && state.head.complete && queried == CURLE_OK) {
    judgeAnswer(status);  // an answer without a body
  }
  // A range is whole only with every byte of it: a length that ends it
  // early, or a close, leaves the file short.
  const bool ranged = state.use == BodyUse::Continues || state.use == BodyUse::Tail;
  const bool shortRange = ranged && state.at != state.end;
  const bool whole = performed == CURLE_OK && state.head.complete && !shortRange;
  if (state.use == BodyUse::Mismatched) {
    // Another version of the file, or not the range asked for: what was
    // kept cannot be continued, the file starts over.
    state.resume.forget();
    if (!startOver()) {
      code = CURLE_WRITE_ERROR;
      return -1;
    }
    if (!state.resume.requestLeft() || !timeLeft) {
      code = CURLE_RANGE_ERROR;
      return -1;
    }
    return 0;
  }
  if (whole) {
    if (queried != CURLE_OK) {
      code = queried;
    } else if (status == 200 || (status == 206 && state.use == BodyUse::Whole)) {
      success = true;
    } else if (status == 206 && ranged && (state.tailAt < 0 || state.fromStart == state.tailAt)) {
      success = true;  // the rest ran to the end, or up to the end that came first
    } else if (status == 206 && ranged) {
      // The end is there: now the rest, from the start, of the same
      // version. Without a validator to guard it the whole file is asked
      // for again.
      if (!timeLeft) {
        code = CURLE_OPERATION_TIMEDOUT;
        return -1;
      }
      state.nextPlanned = true;
      if (!state.resume.guarded()) {
        if (!startOver()) {
          code = CURLE_WRITE_ERROR;
          return -1;
        }
        return 0;
      }
      state.nextTo = state.tailAt - 1;
      return state.fromStart;
    } else if (status == 416 && state.tailAsked > 0 && state.resume.requestLeft() && timeLeft) {
      return 0;  // no end to give (an empty file): the whole file, then
    } else {
      code = static_cast<int>(status);
    }
    return -1;
  }
  const bool ofTheFile = state.use == BodyUse::Whole || ranged ||
                         (state.use == BodyUse::Undecided && (status == 0 || status == 200 || status == 206));
  if (connectionDropped(performed, state.head, shortRange) && ofTheFile && body.empty() && state.kept > 0 &&
      state.resume.mayContinue() && timeLeft) {
    // The end, while it is not whole, goes on first; then the start.
    if (state.tailAt >= 0 && state.tailAt + state.tail < state.length) return state.tailAt + state.tail;
    state.nextTo = state.tailAt >= 0 ? state.tailAt - 1 : -1;
    return state.fromStart;
  }
  code = performed != CURLE_OK ? performed : CURLE_PARTIAL_FILE;
  return -1;
}

CURLcode FileRequest::askAgain(CurlHandle& handle, std::int64_t from, long redirectsLeft,
                               std::chrono::milliseconds left) {
  if (!transfer->nextPlanned) transfer->resume.countRequest();
  transfer->askedFrom = from;
  transfer->askedTo = transfer->nextTo;
  transfer->tailAsked = 0;
  // The request goes where the last one ended, after its redirects.
  char* reached = nullptr;
  const std::string address =
      curl_easy_getinfo(handle.get(), CURLINFO_EFFECTIVE_URL, &reached) == CURLE_OK && reached != nullptr
          ? std::string(reached)
          : url;
  CurlOptions options(handle.get());
  const bool ranged = from > 0 || transfer->askedTo >= 0;
  std::vector<std::string> lines{"Connection: close"};
  if (ranged) lines.push_back(transfer->resume.ifRangeLine());
  if (!handle.replaceHeaders(lines)) options.fail(CURLE_OUT_OF_MEMORY);
  options.set(CURLOPT_HTTPHEADER, handle.headers());
  // libcurl copies both texts.
  const std::string range =
      std::to_string(from) + "-" + (transfer->askedTo >= 0 ? std::to_string(transfer->askedTo) : std::string());
  options.set(CURLOPT_RANGE, ranged ? range.c_str() : static_cast<const char*>(nullptr));
  options.set(CURLOPT_URL, address.c_str());
  options.set(CURLOPT_MAXREDIRS, redirectsLeft);
  options.set(CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(left.count(), LONG_MAX)));
  return options.result();
}

bool FileRequest::download() {
  CurlHandle handle = CurlHandle::create();
  if (!handle) return false;

  const std::wstring destination = util::stringToWString(path);
  Transfer state;
  state.handle = handle.get();
  state.temporaryName = util::stringToWString(path + velvo::base::kTemporarySuffix);
  state.maxBytes = sizeLimit > 0 ? sizeLimit : kDefaultSizeLimit;
  // The callbacks see the state only while this call runs.
  struct Scope {
    Transfer*& slot;
    ~Scope() { slot = nullptr; }
  } const scope{transfer};
  transfer = &state;
  if (!startOver()) {
    code = velvomusic::codes::kTemporaryFileFailed;
    return true;
  }
  TemporaryFile temporary(file, state.temporaryName);

  // Every request of the download shares its one time limit and its
  // redirects.
  const long limit = timeout > 0 ? static_cast<long>(timeout) : 100L;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
  long redirectsLeft = kMaxRedirects;
  // Every request of the download, and each redirect, verifies its peer
  // against the same roots.
  const PeerTrust trust(caFile);
  CURLcode setup = setFirstOptions(handle, limit, trust);
  while (setup == CURLE_OK) {
    state.head = ResponseHead();
    state.use = BodyUse::Undecided;
    state.errorDetail[0] = '\0';
    ++attempts;
    const CURLcode performed = curl_easy_perform(handle.get());
    figures = collectTransferFigures(handle.get(), performed, state.errorDetail);
    long redirects = 0;
    if (curl_easy_getinfo(handle.get(), CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK) {
      redirectsLeft = std::max(0L, redirectsLeft - redirects);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const std::int64_t from = settle(performed, left.count() > 0);
    if (from < 0) break;
    if (!state.nextPlanned && (from > 0 || state.nextTo >= 0)) {
      resumed = true;
      if (velvo_platform::logEnabled(LogLevel::Info)) {
        velvo_platform::logLine(LogLevel::Info, "download",
                                "download " + std::to_string(id) + " from " + siteOf(url) +
                                    " resumed at byte " + std::to_string(from) + " after " +
                                    (figures.curlText.empty() ? "a cut-off answer" : figures.curlText));
      }
    }
    setup = askAgain(handle, from, redirectsLeft, left);
  }
  if (setup != CURLE_OK) code = setup;
  bytes = state.kept;

  // Data still buffered in the stream reaches the disk only here; a failed
  // close means the file is incomplete.
  if (!temporary.close() && success) {
    success = false;
    code = CURLE_WRITE_ERROR;
  }
  if (success && velvo_platform::moveFileReplacing(temporary.name(), destination) !=
                     velvo_platform::FileError::None) {
    success = false;
  }
  temporary.remove();
  handle.reset();
  return true;
}

std::string FileRequest::failureWords() const {
  if (code == velvomusic::codes::kDownloadTooLarge) return "the file is larger than a download may be";
  if (code == velvomusic::codes::kTemporaryFileFailed) return "the download's file could not be written";
  if (code >= 100 && code < 600) return "the server answered " + std::to_string(code);
  if (code > 0 && code < CURL_LAST) {
    return std::string("the download failed: ") + curl_easy_strerror(static_cast<CURLcode>(code));
  }
  return "the download failed";
}

void FileRequest::perform() {
  bool settled = false;
  bool completed = false;
  try {
    success = false;
    attempts = 0;
    bytes = 0;
    resumed = false;
    figures = TransferFigures();
    if (!download()) {
      code = velvomusic::codes::kTemporaryFileFailed;
      if (arriving) arriving->finished(false, failureWords());
      return;
    }
    settled = true;
    // After the move into place: a reader that hears of the whole file
    // may find it at the destination.
    if (arriving) arriving->finished(success, success ? std::string() : failureWords());
    if (onProgress && success && lastPercent != 100) {
      lastPercent = 100;
      onProgress(id, 100);
    }
    if (onComplete) {
      completed = true;
      onComplete(id, success, code, path);
    }
  } catch (...) {
    // Out of memory before the outcome was settled (the temporary file is
    // gone already and the destination untouched), or a callable that threw:
    // the user still hears of the outcome once.
    if (!settled) {
      success = false;
      if (code == 0) code = CURLE_OUT_OF_MEMORY;
    }
    // No-op when the download already said how it ended.
    if (arriving) arriving->finished(false, "the download ran out of memory");
    if (!completed && onComplete) {
      try {
        onComplete(id, success, code, path);
      } catch (...) {
      }
    }
  }
}

}  // namespace HttpUtils
