#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace velvo_cli {

// Shows a download's progress on `stream`: on a terminal, one bar redrawn
// in place that fits the terminal's width (a narrower one drops the bar,
// then the label); otherwise a plain line each time the percentage reaches a new
// tenth, and at 100. Used on one thread.
class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* stream, bool terminal, std::int64_t id)
      : stream(stream), terminal(terminal), id(id) {}
  void show(int percent);
  // Ends the bar's line, if one was drawn.
  void finish();
  // The bar's text for a terminal of `columns` columns (0: unknown).
  std::string barLine(int percent, int columns) const;

 private:
  std::FILE* stream;
  bool terminal;
  std::int64_t id;
  int lastTenth = -1;
  bool drawn = false;
};

}  // namespace velvo_cli
