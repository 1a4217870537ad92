/*
 * Lays out UTF-8 cells in aligned columns and formats durations. text() goes over the rows twice,
 * first for the widest cell of each column, then to pad; displayWidth() measures both times, so
 * the padding cannot become negative.
 */
#include "TextTable.h"

#include <algorithm>
#include <cstdio>

namespace velvo_cli {
namespace {

bool wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t displayWidth(const std::string& text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t c = lead;
    // The lead byte gives the sequence length and the top bits: E4 B8 AD becomes U+4E2D, two
    // columns wide.
    if (lead >= 0xF0) length = 4, c = lead & 0x07;
    else if (lead >= 0xE0) length = 3, c = lead & 0x0F;
    else if (lead >= 0xC0) length = 2, c = lead & 0x1F;
    // The size test stops a sequence cut off at the end of the text.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    width += wide(c) ? 2 : 1;
    i += length;
  }
  return width;
}

std::string minutesSeconds(long long seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // Minutes are not split into hours: 3725 gives "62:05".
  std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

std::string TextTable::text() const {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
  }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // The last cell gets no padding, so lines have no added trailing blanks.
      if (c + 1 < row.size()) line += std::string(widths[c] - displayWidth(row[c]) + 2, ' ');
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace velvo_cli
