#pragma once

#include <cstdint>
#include <cstdio>

namespace velvo_cli {

// Shows a download's progress on `stream`: on a terminal, one bar redrawn
// in place; otherwise a plain line each time the percentage reaches a new
// tenth, and at 100. Used on one thread.
class ProgressDisplay {
 public:
  ProgressDisplay(std::FILE* stream, bool terminal, std::int64_t id)
      : stream(stream), terminal(terminal), id(id) {}
  void show(int percent);
  // Ends the bar's line, if one was drawn.
  void finish();

 private:
  std::FILE* stream;
  bool terminal;
  std::int64_t id;
  int lastTenth = -1;
  bool drawn = false;
};

}  // namespace velvo_cli
