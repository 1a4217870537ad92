#include "http/FileRequest.h"

#include <climits>
#include <utility>

#include "host/StringConvert.h"
#include "http/CurlHandle.h"
#include "http/CurlOptions.h"
#include "http/ResponseHead.h"
#include "platform/FileOps.h"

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

FileRequest::FileRequest(std::int64_t id, std::string url, const std::string& path)
    : url(std::move(url)), path(path), id(id) {}

std::size_t FileRequest::writeFileData(char* data, std::size_t size, std::size_t count, void* request) {
  auto* self = static_cast<FileRequest*>(request);
  return std::fwrite(data, size, count, self->file) * size;
}

int FileRequest::reportProgress(void* request, curl_off_t expected, curl_off_t received, curl_off_t,
                                curl_off_t) {
  auto* self = static_cast<FileRequest*>(request);
  if (expected <= 0) return 0;
  // Only the body of a 200 answer is the file: an error page or the body of
  // a redirect would otherwise be reported as the download's progress.
  long status = 0;
  if (self->transferHandle == nullptr ||
      curl_easy_getinfo(self->transferHandle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
    return 0;
  }
  const int percent =
      static_cast<int>(static_cast<double>(received) * 100.0 / static_cast<double>(expected));
  if (percent < 0 || percent == self->lastPercent) return 0;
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

bool FileRequest::download() {
  CurlHandle handle = CurlHandle::create();
  if (!handle) return false;

  const std::wstring destination = util::stringToWString(path);
  const velvo_platform::OpenedFile opened = velvo_platform::openFileForWriting(destination + L".tempfile");
  if (opened.file == nullptr) {
    code = -1;
    return true;
  }
  file = opened.file;
  TemporaryFile temporary(file, destination + L".tempfile");

  transferHandle = handle.get();
  CurlOptions options(handle.get());
  if (!body.empty()) {
    if (body.size() > static_cast<std::size_t>(LONG_MAX)) options.fail(CURLE_BAD_FUNCTION_ARGUMENT);
    options.set(CURLOPT_POST, 1L);
    options.set(CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    options.set(CURLOPT_POSTFIELDS, body.c_str());
  }
  const std::string cookie = cookieText(cookies);
  if (!cookie.empty()) options.set(CURLOPT_COOKIE, cookie.c_str());
  if (!handle.appendHeader("Connection: close")) options.fail(CURLE_OUT_OF_MEMORY);
  options.set(CURLOPT_HTTPHEADER, handle.headers());
  options.set(CURLOPT_PRIVATE, static_cast<void*>(this));
  options.set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
  options.set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  options.set(CURLOPT_WRITEFUNCTION, &FileRequest::writeFileData);
  ResponseHead head;
  options.set(CURLOPT_HEADERFUNCTION, &ResponseHead::onHeaderLine);
  options.set(CURLOPT_HEADERDATA, static_cast<void*>(&head));
  options.set(CURLOPT_NOPROGRESS, 0L);
  options.set(CURLOPT_XFERINFOFUNCTION, &FileRequest::reportProgress);
  options.set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
  options.set(CURLOPT_FOLLOWLOCATION, 1L);
  // Addresses come from the service and from the servers it points to: a
  // file: or any other scheme would read what is not the track.
  options.set(CURLOPT_PROTOCOLS_STR, "http,https");
  options.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  options.set(CURLOPT_MAXREDIRS, 5L);
  options.set(CURLOPT_NOSIGNAL, 1L);
  options.set(CURLOPT_SSL_VERIFYPEER, 1L);
  options.set(CURLOPT_SSL_VERIFYHOST, 2L);
  options.set(CURLOPT_FORBID_REUSE, 1L);
  options.set(CURLOPT_TCP_KEEPALIVE, 1L);
  options.set(CURLOPT_TCP_KEEPIDLE, 120L);
  options.set(CURLOPT_TCP_KEEPINTVL, 60L);
  options.set(CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
  options.set(CURLOPT_CONNECTTIMEOUT, connectTimeout > 0 ? static_cast<long>(connectTimeout) : 5L);
  options.set(CURLOPT_TIMEOUT, timeout > 0 ? static_cast<long>(timeout) : 100L);
  options.set(CURLOPT_LOW_SPEED_LIMIT, 1L);
  options.set(CURLOPT_LOW_SPEED_TIME, 12L);
  // Receive in 100 KiB pieces, as the curl tool does: libcurl's 16 KiB
  // default costs about a tenth of the throughput in read and write calls.
  options.set(CURLOPT_BUFFERSIZE, 100L * 1024);
  options.set(CURLOPT_URL, url.c_str());

  if (options.result() != CURLE_OK) {
    code = options.result();
  } else {
    const CURLcode performed = curl_easy_perform(handle.get());
    long status = 0;
    if (performed != CURLE_OK) {
      code = performed;
    } else if (!head.complete) {
      code = CURLE_PARTIAL_FILE;
    } else if (const CURLcode queried = curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
               queried != CURLE_OK) {
      code = queried;
    } else if (status == 200) {
      success = true;
    } else {
      code = static_cast<int>(status);
    }
  }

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
  transferHandle = nullptr;
  handle.reset();
  return true;
}

void FileRequest::perform() {
  bool settled = false;
  bool completed = false;
  try {
    success = false;
    if (!download()) {
      code = -1;
      return;
    }
    settled = true;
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
    if (!completed && onComplete) {
      try {
        onComplete(id, success, code, path);
      } catch (...) {
      }
    }
  }
}

}  // namespace HttpUtils
