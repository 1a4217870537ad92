/*
 * Answers queries over the demo catalogue: text fields of a request are checked and turned into
 * limits and filters, which then pick tracks or collections. readPaging and searchTracks return a
 * message for a field they refuse and an empty string on success. Paging is only parsed here; the
 * searches return all matches, uncut. Results point into the catalogue passed in, so it must
 * outlive them and its entries must stay in place.
 */
#include "CatalogueQuery.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace velvo_gateway {
namespace {

std::string lower(std::string text) {
  // The unsigned char cast is needed because tolower is undefined for negative values, which bytes
  // above 127 become where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Pieces are trimmed, lowered and dropped when blank: " Rain ,, Pop" split at commas gives "rain"
// and "pop". A blank field thus gives an empty list, which the searches treat as no filter.
std::vector<std::string> words(const std::string& text, char separator) {
  std::vector<std::string> result;
  std::string word;
  std::istringstream in(text);
  while (std::getline(in, word, separator)) {
    const auto first = word.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const auto last = word.find_last_not_of(' ');
    result.push_back(lower(word.substr(first, last - first + 1)));
  }
  return result;
}

// An absent field and an empty one look the same here; callers that must tell them apart also ask
// fields.count.
std::string field(const RequestFields& fields, const char* name) {
  const auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}

// Expects `wanted` in lower case already, as words() delivers it, and compares whole codes or
// names, unlike the substring search used for phrases.
bool anyTag(const std::vector<DemoTag>& tags, const std::string& wanted) {
  for (const DemoTag& tag : tags) {
    if (lower(tag.code) == wanted || lower(tag.name) == wanted) return true;
  }
  return false;
}

// The space before each piece keeps a tag from running into the text it is appended to.
std::string tagText(const std::vector<DemoTag>& tags) {
  std::string text;
  for (const DemoTag& tag : tags) text += " " + tag.code + " " + tag.name;
  return text;
}

// Needles must be in lower case and may match inside a word, so "ain" finds "Rain". With no
// needles the answer is true, which lets an empty phrase match everything.
bool holdsEveryWord(const std::string& haystack, const std::vector<std::string>& needles) {
  const std::string text = lower(haystack);
  for (const std::string& needle : needles) {
    if (text.find(needle) == std::string::npos) return false;
  }
  return true;
}

// A range "min-max", "min-", "-max" or one number; false when malformed.
bool parseRange(const std::string& text, long long& low, long long& high) {
  const auto dash = text.find('-', 1);
  if (dash == std::string::npos) {
    if (!parseDecimal(text, low)) return false;
    high = low;
    return true;
  }
  const std::string first = text.substr(0, dash);
  const std::string second = text.substr(dash + 1);
  low = 0;
  // Stays in force when nothing follows the dash: "90-" gives 90 up to this bound, while "90-120"
  // replaces it with 120.
  high = 1LL << 62;
  if (first.empty() && second.empty()) return false;
  if (!first.empty() && !parseDecimal(first, low)) return false;
  if (!second.empty() && !parseDecimal(second, high)) return false;
  // Equal ends are accepted, but a reversed range such as "120-90" is refused.
  return low <= high;
}

}  // namespace

bool parseDecimal(const std::string& text, long long& value) {
  // Twenty characters are enough for the longest long long, "-9223372036854775808".
  if (text.empty() || text.size() > 20) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A minus counts only in front of something, so "-" alone fails. Leading spaces and "+", which
    // strtoll would take, fail the digit test.
    const bool sign = i == 0 && text[i] == '-' && text.size() > 1;
    if (!sign && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise refuse a
  // good number. Twenty nines pass the length test and are caught here.
  errno = 0;
  value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0;
}

std::string readPaging(const RequestFields& fields, Paging& paging) {
  long long page = 1, perpage = 20;
  const std::string pageText = field(fields, "page");
  const std::string perpageText = field(fields, "perpage");
  // An absent field keeps its default, but one that is present and empty is refused, since
  // parseDecimal rejects empty text.
  if (fields.count("page") && !parseDecimal(pageText, page)) return "page must be a decimal number";
  if (fields.count("perpage") && !parseDecimal(perpageText, perpage)) {
    return "perpage must be a decimal number";
  }
  if (page < 1 || page > 1000000) return "page must be at least 1";
  if (perpage < 1 || perpage > 100) return "perpage must be between 1 and 100";
  // The limits above make the narrowing lossless, and even page times perpage, at most
  // 100,000,000, fits an int. After a refusal `paging` is unchanged.
  paging.page = static_cast<int>(page);
  paging.perpage = static_cast<int>(perpage);
  return {};
}

std::string searchTracks(const DemoCatalogue& catalogue, const RequestFields& fields,
                         std::vector<const DemoTrack*>& matches) {
  const std::vector<std::string> phrase = words(field(fields, "phrase"), ' ');
  const std::vector<std::string> genres = words(field(fields, "aggregation_type"), ',');
  const std::vector<std::string> moods = words(field(fields, "mood"), ',');

  const std::string vocalText = lower(field(fields, "hasVocal"));
  // -1 stands for no vocal filter, 1 for vocal tracks only and 0 for the others.
  int vocal = -1;
  if (vocalText == "true" || vocalText == "1") vocal = 1;
  else if (vocalText == "false" || vocalText == "0") vocal = 0;
  else if (!vocalText.empty()) return "hasVocal must be true or false";

  long long bpmLow = 0, bpmHigh = 1LL << 62, durationLow = 0, durationHigh = 1LL << 62;
  if (fields.count("bpm") && !parseRange(field(fields, "bpm"), bpmLow, bpmHigh)) {
    return "bpm must be a number or a range such as 90-120";
  }
  if (fields.count("duration") &&
      !parseRange(field(fields, "duration"), durationLow, durationHigh)) {
    return "duration must be a number of seconds or a range such as 0-180";
  }

  const std::string sortfield = field(fields, "sortfield");
  const std::string sort = lower(field(fields, "sort"));
  if (!sort.empty() && sort != "asc" && sort != "desc") return "sort must be asc or desc";
  const std::string descText = lower(field(fields, "desc"));
  if (!descText.empty() && descText != "true" && descText != "false") {
    return "desc must be true or false";
  }
  const bool descending = sort == "desc" || descText == "true";

  std::function<bool(const DemoTrack*, const DemoTrack*)> before;
  if (sortfield.empty() || sortfield == "id") {
    before = [](const DemoTrack* a, const DemoTrack* b) { return a->id < b->id; };
  } else if (sortfield == "title") {
    before = [](const DemoTrack* a, const DemoTrack* b) { return a->title < b->title; };
  } else if (sortfield == "artist") {
    before = [](const DemoTrack* a, const DemoTrack* b) { return a->artist < b->artist; };
  } else if (sortfield == "duration") {
    before = [](const DemoTrack* a, const DemoTrack* b) { return a->seconds < b->seconds; };
  } else if (sortfield == "bpm") {
    before = [](const DemoTrack* a, const DemoTrack* b) { return a->bpm < b->bpm; };
  } else if (sortfield == "releaseDate") {
    before = [](const DemoTrack* a, const DemoTrack* b) { return a->releaseDate < b->releaseDate; };
  } else {
    return "sortfield must be id, title, artist, duration, bpm or releaseDate";
  }

  // Every refusal returns before this point, so the caller's list is untouched when a message
  // comes back.
  matches.clear();
  for (const DemoTrack& track : catalogue.tracks) {
    const std::string text = track.title + " " + track.titleCn + " " + track.artist +
                             tagText(track.genres) + tagText(track.moods) +
                             tagText(track.keywords);
    if (!holdsEveryWord(text, phrase)) continue;
    // Entries within one field are alternatives, while separate fields must all hold: genres
    // "pop,rock" with mood "calm" keeps calm tracks that are pop or rock.
    if (!genres.empty() && std::none_of(genres.begin(), genres.end(), [&](const std::string& g) {
          return anyTag(track.genres, g);
        })) {
      continue;
    }
    if (!moods.empty() && std::none_of(moods.begin(), moods.end(), [&](const std::string& m) {
          return anyTag(track.moods, m);
        })) {
      continue;
    }
    if (vocal >= 0 && track.vocal != (vocal == 1)) continue;
    if (track.bpm < bpmLow || track.bpm > bpmHigh) continue;
    if (track.seconds < durationLow || track.seconds > durationHigh) continue;
    matches.push_back(&track);
  }
  std::stable_sort(matches.begin(), matches.end(), before);
  // Reversing also turns ties round: tracks A and B at 90 bpm and C at 120 come out as C, B, A.
  if (descending) std::reverse(matches.begin(), matches.end());
  return {};
}

std::vector<const DemoCollection*> searchCollections(const DemoCatalogue& catalogue,
                                                     const std::string& phrase) {
  // An empty phrase yields every collection, and matches keep the catalogue's order.
  const std::vector<std::string> needles = words(phrase, ' ');
  std::vector<const DemoCollection*> matches;
  for (const DemoCollection& collection : catalogue.collections) {
    if (holdsEveryWord(collection.title + " " + collection.caption + tagText(collection.tags),
                       needles)) {
      matches.push_back(&collection);
    }
  }
  return matches;
}

}  // namespace velvo_gateway
