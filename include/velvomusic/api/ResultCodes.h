#pragma once

// The result codes the library makes itself, as the `code` of a list
// callable or of onComplete. Every other code a host sees comes from
// elsewhere: the service's own answer code (an error answer's included),
// for downloads a libcurl result code (below 100) or an HTTP status other
// than 200 of the download address.
// (Nested namespaces written out: the C++ face over the C interface,
// which includes this, compiles as C++14.)
namespace velvomusic {
namespace codes {

// A service answer without a readable code: not JSON, no "code" member, or
// no answer at all (the connection failed).
constexpr int kUnreadableAnswer = -1;

// A download whose temporary file (or the lock file beside it) in the
// music directory could not be made (the directory is missing or not
// writable), or for which no transfer could be set up: nothing was fetched.
constexpr int kTemporaryFileFailed = -1;

// A service answer that grew past 64 MiB: the transfer was stopped there
// and nothing of it was read. Downloads of files have their own limit
// (kDownloadTooLarge).
constexpr int kAnswerTooLarge = -2;

// The request was never sent: no key pair to sign it with.
constexpr int kNotSent = -10;

// downloadMusic with a format that may not name a file (anything but ASCII
// letters and digits): nothing sent, no file touched.
constexpr int kUnsafeFormat = -11;

// A download ended by cancelDownload: no temporary file is left, and the
// cache file is as after any other failed download.
constexpr int kCancelled = -12;

// A download whose file is larger than the download size limit (see
// VelvoMusicWrapper::setDownloadSizeLimit): stopped as soon as the answer
// announced such a length, or once the bytes received passed the limit. No
// temporary file is left, and the cache file is as after any other failed
// download.
constexpr int kDownloadTooLarge = -13;

// downloadMusic on a wrapper created with no work directory
// (setWorkDirectory was never called), so with no cache folder to download
// into: nothing sent, no file written anywhere.
constexpr int kNoWorkDirectory = -14;

// A download refused because something that is not a lock file (a link, a
// folder, a pipe) stands at "<id>.<format>.lock" beside the cache file and
// could not be removed: nothing was fetched. clearCache removes such
// entries where it can.
constexpr int kLockUnusable = -15;

// A download endpoint's answer that reports success but carries no
// download address: nothing was fetched (success false).
constexpr int kNoDownloadAddress = -16;

// Memory ran out while the answer was read: the call answers once, with
// this code and nothing read (VELVO_OUT_OF_RESOURCES at the C interface).
constexpr int kOutOfMemory = -17;

// A download's code when its transfer finished: with success the file is
// in the cache; without, it was fetched but could not be moved into place.
constexpr int kDownloaded = 0;

}  // namespace codes
}  // namespace velvomusic
