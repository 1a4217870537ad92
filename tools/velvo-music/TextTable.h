#pragma once

#include <string>
#include <vector>

namespace velvo_cli {

// A plain text table: a header row and data rows, printed with each column
// as wide as its widest cell (wide East Asian characters count twice) and
// two spaces between columns.
class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header) : rows{std::move(header)} {}
  void add(std::vector<std::string> row) { rows.push_back(std::move(row)); }
  // The table's text, one line per row, each ending in a line feed.
  std::string text() const;

 private:
  std::vector<std::vector<std::string>> rows;
};

// Columns on screen of UTF-8 `text`.
std::size_t displayWidth(const std::string& text);

// "m:ss" of a duration in seconds (negative shown as 0:00).
std::string minutesSeconds(long long seconds);

}  // namespace velvo_cli
