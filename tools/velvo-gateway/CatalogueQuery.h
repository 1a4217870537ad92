#pragma once

#include <map>
#include <string>
#include <vector>

#include "DemoCatalogue.h"

namespace velvo_gateway {

// The members of a request body: a JSON object of texts.
using RequestFields = std::map<std::string, std::string>;

// One page of a list: 1-based page number and entries per page.
struct Paging {
  int page = 1;
  int perpage = 20;
};

// Reads "page" and "perpage" (decimal text; absent means 1 and 20; page at
// least 1, perpage 1 to 100) into `paging`. Returns why they are refused,
// or empty text.
std::string readPaging(const RequestFields& fields, Paging& paging);

// The entries of `all` on the page that `paging` names (none past the end).
template <typename T>
std::vector<T> pageOf(const std::vector<T>& all, const Paging& paging) {
  const auto first = static_cast<std::size_t>(paging.page - 1) * paging.perpage;
  if (first >= all.size()) return {};
  const auto last = std::min(all.size(), first + static_cast<std::size_t>(paging.perpage));
  return std::vector<T>(all.begin() + first, all.begin() + last);
}

// The tracks of a catalogue search, filtered and ordered by the request's
// fields:
//   phrase            words that must each occur (any letter case) in the
//                     title, the artist, or a genre, mood or keyword
//   aggregation_type  a genre code (several separated by ",": any of them)
//   mood              a mood code or name (several: any of them)
//   hasVocal          "true"/"1" or "false"/"0"
//   bpm, duration     a range "min-max", "min-", "-max", or one number
//                     (duration in seconds)
//   sortfield         "id" (default), "title", "artist", "duration", "bpm"
//                     or "releaseDate"; sort "asc" or "desc", and desc "true",
//                     reverse the order
//   user_id           accepted, not used
// Returns why the fields are refused, or empty text.
std::string searchTracks(const DemoCatalogue& catalogue, const RequestFields& fields,
                         std::vector<const DemoTrack*>& matches);

// The collections whose title, caption or tags hold every word of `phrase`.
std::vector<const DemoCollection*> searchCollections(const DemoCatalogue& catalogue,
                                                     const std::string& phrase);

// The decimal integer `text` (an optional minus sign, then digits only) in
// `value`; false for anything else or a value outside int64.
bool parseDecimal(const std::string& text, long long& value);

}  // namespace velvo_gateway
