#include "http/DownloadResume.h"

namespace HttpUtils {
namespace {

// A validator goes back to the server in a header line of ours: one with
// control characters (a stray carriage return) could add a line of its own.
bool isPlainText(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// A weak tag ("W/...") may not guard a range: the server would send the
// whole file every time.
bool isStrongTag(const std::string& tag) {
  return !tag.empty() && tag.rfind("W/", 0) != 0 && isPlainText(tag);
}

}  // namespace

BodyUse DownloadResume::judge(long status, const ResponseHead& head, std::int64_t from) {
  if (status == 200) {
    entityTag = head.entityTag;
    lastModified = head.lastModified;
    byEntityTag = isStrongTag(head.entityTag);
    if (byEntityTag) {
      validator = head.entityTag;
    } else if (head.entityTag.empty() && !head.lastModified.empty() && isPlainText(head.lastModified)) {
      validator = head.lastModified;
    } else {
      validator.clear();
    }
    byteRanges = head.acceptsByteRanges;
    length = head.contentLength;
    return BodyUse::Whole;
  }
  if (status != 206 || from <= 0) return BodyUse::NotTheFile;
  // A 206 need not repeat Last-Modified, but must repeat a strong ETag.
  const bool sameTag = head.entityTag == entityTag;
  const bool sameDate = head.lastModified.empty() || head.lastModified == lastModified;
  const bool sameVersion = !validator.empty() && sameTag && sameDate;
  const bool sameLength = length < 0 || head.rangeLength == length;
  const bool toTheEnd = head.rangeLength >= 0 && head.rangeLast == head.rangeLength - 1;
  if (sameVersion && sameLength && toTheEnd && head.rangeFirst == from) return BodyUse::Continues;
  return BodyUse::Mismatched;
}

bool DownloadResume::mayContinue() const { return !validator.empty() && byteRanges && requestLeft(); }

void DownloadResume::forget() {
  validator.clear();
  byEntityTag = false;
  entityTag.clear();
  lastModified.clear();
  byteRanges = false;
  length = -1;
}

}  // namespace HttpUtils
