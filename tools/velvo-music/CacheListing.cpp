/*
 * Reads the cache's contents from file names alone, with no index beside them. Both listings walk
 * the directory through the same visitor and parser: one keeps finished tracks, the other keeps
 * names that become a track name once the temporary suffix is cut off. Files that fit neither
 * pattern are ignored, and both results are sorted because directory order is unspecified.
 */
#include "CacheListing.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velvo_cli {
namespace {

// The dot belongs to the suffix, so cutting it from "12.mp3.tempfile" leaves "12.mp3".
const std::string kTemporarySuffix = ".tempfile";

bool endsWith(const std::string& text, const std::string& suffix) {
  // The length test comes first because the unsigned subtraction would wrap for a shorter text.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The id and format of a cache file name, as the cache path rule writes it.
bool parseName(const std::string& name, std::int64_t& id, std::string& format) {
  // Splits at the first dot, so "12.tar.gz" gives id 12 and format "tar.gz". A name with nothing
  // before or after that dot is refused.
  const auto dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return false;
  const std::string digits = name.substr(0, dot);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A minus sign counts only in front of at least one more character, so "-5" passes and "-"
    // does not.
    const bool sign = i == 0 && digits[i] == '-' && digits.size() > 1;
    if (!sign && !std::isdigit(static_cast<unsigned char>(digits[i]))) return false;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old value has to be
  // reset first.
  errno = 0;
  const long long value = std::strtoll(digits.c_str(), nullptr, 10);
  // The rule writes the shortest form, so "007" or "-0" name no track.
  if (errno != 0 || std::to_string(value) != digits) return false;
  id = value;
  format = name.substr(dot + 1);
  // `id` and `format` are already set at this point, even when the answer is false; callers must
  // go by the result.
  return !endsWith(format, kTemporarySuffix);
}

// Visits the regular files directly in `directory`, without descending into subfolders. Errors are
// not reported: a directory that cannot be opened, such as a missing one, yields no files, and an
// entry whose type cannot be read is skipped.
template <typename Visit>
void eachFile(const std::string& directory, Visit visit) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error);
  if (error) return;
  for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(error)) {
    if (error) return;
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    visit(*it);
  }
}

}  // namespace

std::vector<CachedTrack> listCache(const std::string& musicDirectory) {
  std::vector<CachedTrack> tracks;
  eachFile(musicDirectory, [&](const std::filesystem::directory_entry& entry) {
    CachedTrack track;
    if (!parseName(entry.path().filename().string(), track.id, track.format)) return;
    std::error_code error;
    track.size = entry.file_size(error);
    track.path = entry.path().string();
    tracks.push_back(track);
  });
  std::sort(tracks.begin(), tracks.end(), [](const CachedTrack& a, const CachedTrack& b) {
    // Ids compare as numbers, so 9 comes before 10; the format settles ties between files of one
    // track.
    return a.id != b.id ? a.id < b.id : a.format < b.format;
  });
  return tracks;
}

std::vector<std::string> leftoverTemporaryFiles(const std::string& musicDirectory) {
  std::vector<std::string> files;
  eachFile(musicDirectory, [&](const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    std::int64_t id = 0;
    std::string format;
    if (endsWith(name, kTemporarySuffix) &&
        parseName(name.substr(0, name.size() - kTemporarySuffix.size()), id, format)) {
      files.push_back(entry.path().string());
    }
  });
  // Paths sort as text, so "10.mp3.tempfile" comes before "9.mp3.tempfile", unlike in the track
  // list.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace velvo_cli
