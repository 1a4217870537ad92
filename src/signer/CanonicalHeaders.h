#pragma once

#include <map>
#include <string>

namespace nimbo_signer {

// The headers as they are signed: names and values trimmed, further lines
// of a value trimmed and joined to the first with ",", runs of spaces (not
// tabs) reduced to one. Of names that trim alike, the last in key order wins.
std::map<std::string, std::string> canonicalHeaders(
    const std::map<std::string, std::string>& headers);

}  // namespace nimbo_signer
