#pragma once

#include <map>
#include <string>

namespace HttpUtils {

// The compact JSON text of a flat object of text members, exactly the bytes
// the gateway hashes: members in ascending byte order of their names, ":"
// and "," with no white space, one line feed after the closing brace.
// Quotation mark, backslash, \b \f \n \r \t use two-character escapes; other
// bytes below 0x20 become \u00XX with upper-case hex; bytes from 0x80 up and
// "/" pass unchanged. An empty map gives "null" and a line feed. Pure; may
// throw std::bad_alloc only.
std::string writeJsonBody(const std::map<std::string, std::string>& members);

}  // namespace HttpUtils
