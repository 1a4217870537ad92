/*
 * Turns download percentages into a redrawn terminal bar or a sparse log. show() clamps the value
 * and asks barLine() for text fitted to the current width, or prints a line when the tenth
 * changes; finish() closes a drawn bar.
 */
#include "ProgressDisplay.h"

#include <algorithm>
#include <string>

#include "HostEnvironment.h"

namespace velvo_cli {

std::string ProgressDisplay::barLine(int percent, int columns) const {
  char share[8];
  std::snprintf(share, sizeof share, "%3d%%", percent);
  const std::string label = "downloading " + std::to_string(id);
  // The last column stays free: writing into it wraps on some terminals.
  const int room = columns > 0 ? columns - 1 : 80;
  // The 8 covers " [", "] " and the four-character share. For id 42 at 40 columns: 39 - 14 - 8 =
  // 17 cells, 8 of them filled at 50%.
  const int width = std::min(30, room - static_cast<int>(label.size()) - 8);
  if (width >= 5) {
    const int filled = percent * width / 100;
    return label + " [" + std::string(filled, '#') + std::string(width - filled, '-') + "] " + share;
  }
  std::string line = label + " " + share;
  if (static_cast<int>(line.size()) > room) line = share;
  // Blanks over what a wider line drew before the terminal shrank.
  return line + std::string(std::max(0, room - static_cast<int>(line.size())), ' ');
}

void ProgressDisplay::show(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (terminal) {
    std::fprintf(stream, "\r%s", barLine(percent, terminalColumns(stream)).c_str());
    drawn = true;
  } else {
    const int tenth = percent / 10;
    // Starts at -1, so 0% prints too.
    if (tenth == lastTenth) return;
    lastTenth = tenth;
    std::fprintf(stream, "downloading %lld: %d%%\n", static_cast<long long>(id), percent);
  }
  std::fflush(stream);
}

void ProgressDisplay::finish() {
  if (drawn) std::fprintf(stream, "\n");
  drawn = false;
  std::fflush(stream);
}

}  // namespace velvo_cli
