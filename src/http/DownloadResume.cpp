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

void DownloadResume::begin(const ResponseHead& head, bool ranges, std::int64_t wholeLength) {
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
  byteRanges = ranges;
  length = wholeLength;
}

BodyUse DownloadResume::judge(long status, const ResponseHead& head, std::int64_t from, std::int64_t to) {
  if (status == 200) {
    begin(head, head.acceptsByteRanges, head.contentLength);
    return BodyUse::Whole;
  }
  if (status != 206 || (from <= 0 && to < 0)) return BodyUse::NotTheFile;
  // A 206 need not repeat Last-Modified, but must repeat a strong ETag.
  const bool sameTag = head.entityTag == entityTag;
  const bool sameDate = head.lastModified.empty() || head.lastModified == lastModified;
  const bool sameVersion = !validator.empty() && sameTag && sameDate;
  const bool sameLength = length < 0 || head.rangeLength == length;
  const bool endsWhereAsked = head.rangeLength >= 0 && (to < 0 ? head.rangeLast == head.rangeLength - 1
                                                                : head.rangeLast == to && to < head.rangeLength);
  if (sameVersion && sameLength && endsWhereAsked && head.rangeFirst == from) return BodyUse::Continues;
  return BodyUse::Mismatched;
}

BodyUse DownloadResume::judgeTail(long status, const ResponseHead& head, std::int64_t count) {
  if (status == 200) return judge(status, head, 0);
  if (status != 206) return BodyUse::NotTheFile;
  const std::int64_t whole = head.rangeLength;
  const bool toTheEnd = whole > 0 && head.rangeLast == whole - 1;
  const std::int64_t start = whole > count ? whole - count : 0;
  if (!toTheEnd || head.rangeFirst != start) return BodyUse::Mismatched;
  begin(head, true, whole);
  return start == 0 ? BodyUse::Whole : BodyUse::Tail;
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
