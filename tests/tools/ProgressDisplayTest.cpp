// The download bar of velvo-music on terminals of every width.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ProgressDisplay.h"

namespace {

using velvo_cli::ProgressDisplay;

// A line as wide as the terminal, or wider, wraps: every line must leave
// the last column free, and say the percentage while there is room for it.
TEST(ProgressDisplay, BarFitsTheTerminalWidth) {
  const ProgressDisplay display(stderr, true, 1234567890123LL);
  for (int columns : {0, 6, 12, 20, 40, 41, 60, 80, 200}) {
    for (int percent : {0, 7, 50, 100}) {
      const std::string line = display.barLine(percent, columns);
      const int room = columns > 0 ? columns - 1 : 80;
      EXPECT_LE(static_cast<int>(line.size()), room) << columns << " columns: " << line;
      char share[8];
      std::snprintf(share, sizeof share, "%3d%%", percent);
      EXPECT_NE(line.find(share), std::string::npos) << columns << " columns: " << line;
    }
  }
  EXPECT_NE(display.barLine(50, 80).find("[###############---------------]"), std::string::npos);
  EXPECT_NE(display.barLine(50, 40).find("downloading 1234567890123 [#"), std::string::npos)
      << display.barLine(50, 40);
}

}  // namespace
