#include "ProgressDisplay.h"

#include <string>

namespace velvo_cli {

void ProgressDisplay::show(int percent) {
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  if (terminal) {
    const int filled = percent * 30 / 100;
    const std::string bar = std::string(filled, '#') + std::string(30 - filled, '-');
    std::fprintf(stream, "\rdownloading %lld [%s] %3d%%", static_cast<long long>(id), bar.c_str(),
                 percent);
    drawn = true;
  } else {
    const int tenth = percent / 10;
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
