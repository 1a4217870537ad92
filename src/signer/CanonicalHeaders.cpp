/*
 * Brings header names and values into the single form used for signing, so that differences in
 * spacing or line breaks do not change the result.
 */
#include "signer/CanonicalHeaders.h"

#include <utility>
#include <vector>

#include "signer/TextHelpers.h"

namespace nimbo_signer {
namespace {

std::string collapseSpaces(const std::string& text) {
  std::string collapsed;
  collapsed.reserve(text.size());
  for (const char c : text) {
    // Compares with the last character kept, so a run of any length leaves one space.
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += c;
  }
  return collapsed;
}

}  // namespace

std::map<std::string, std::string> canonicalHeaders(
    const std::map<std::string, std::string>& headers) {
  std::map<std::string, std::string> canonical;
  for (const auto& [key, rawValue] : headers) {
    std::string trimmed = trim(rawValue.c_str());
    // Most values are one line without a space run: nothing to fold.
    if (trimmed.find('\n') == std::string::npos && trimmed.find("  ") == std::string::npos) {
      canonical[trim(key.c_str())] = std::move(trimmed);
      continue;
    }
    const std::vector<std::string> lines = splitLines(trimmed);
    std::string value = lines.empty() ? std::string() : lines.front();
    // The value "a  b\n c" becomes "a  b,c" here, and "a b,c" once the spaces are collapsed below.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      value += ',';
      value += trim(lines[i].c_str());
    }
    canonical[trim(key.c_str())] = collapseSpaces(value);
  }
  return canonical;
}

}  // namespace nimbo_signer
