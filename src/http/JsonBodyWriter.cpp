/*
 * Builds the JSON text by appending to one string: writeJsonBody walks the map in key order and
 * passes names and values alike through appendQuoted, which adds the quotation marks and escapes.
 */
#include "http/JsonBodyWriter.h"

namespace HttpUtils {
namespace {

void appendQuoted(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  out.push_back('"');
  for (char c : text) {
    // Unsigned, because where char is signed a byte from 0x80 up would be negative and be taken
    // for a control character below.
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0F]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::string writeJsonBody(const std::map<std::string, std::string>& members) {
  // An object that never received a member is a null value, and the
  // gateway signs that text.
  if (members.empty()) return "null\n";
  std::string out;
  out.push_back('{');
  bool first = true;
  for (const auto& [name, value] : members) {
    // The comma goes before a member, so none trails the last one.
    if (!first) out.push_back(',');
    first = false;
    appendQuoted(out, name);
    out.push_back(':');
    appendQuoted(out, value);
  }
  out += "}\n";
  return out;
}

}  // namespace HttpUtils
