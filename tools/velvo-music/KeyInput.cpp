/*
 * Turns raw input into playback keys without blocking, in two implementations chosen by platform.
 * On Windows the console is polled and its mode is not changed. On POSIX the constructor saves and
 * changes the terminal settings, next() decodes waiting bytes until one makes a key, and the
 * destructor puts the settings back.
 */
#include "KeyInput.h"

#include <cstring>

#if defined(_WIN32)
#include <conio.h>
#include <io.h>
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace velvo_cli {

#if defined(_WIN32)

KeyInput::KeyInput() {}
KeyInput::~KeyInput() {}

Key KeyInput::next() {
  if (!_isatty(0) || !_kbhit()) return Key::None;
  const int c = _getch();
  // An arrow comes as two codes, so the second is read even when it means nothing here; left
  // behind, it would pass for a key of its own.
  if (c == 0 || c == 0xE0) {
    const int code = _getch();
    return code == 'K' ? Key::Back : code == 'M' ? Key::Forward : Key::None;
  }
  if (c == ' ') return Key::PauseResume;
  if (c == '+' || c == '=') return Key::Louder;
  if (c == '-') return Key::Softer;
  if (c == 'q' || c == 'Q') return Key::Quit;
  return Key::None;
}

#else

static_assert(sizeof(termios) <= 64, "room for the terminal's settings");

KeyInput::KeyInput() {
  termios settings{};
  if (isatty(0) && tcgetattr(0, &settings) == 0) {
    std::memcpy(saved, &settings, sizeof settings);
    // ISIG is left as it was, so Ctrl-C can still raise its signal instead of arriving as a byte.
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    restore = tcsetattr(0, TCSANOW, &settings) == 0;
  }
}

KeyInput::~KeyInput() {
  if (!restore) return;
  termios settings{};
  std::memcpy(&settings, saved, sizeof settings);
  tcsetattr(0, TCSANOW, &settings);
}

namespace {

// One byte of standard input if one is waiting; -1 when none, -2 at its end.
int readByte() {
  pollfd input{0, POLLIN, 0};
  // A closed pipe can report POLLHUP alone; letting it through makes read() return 0, which is how
  // the end is noticed.
  if (poll(&input, 1, 0) <= 0 || (input.revents & (POLLIN | POLLHUP)) == 0) return -1;
  unsigned char byte = 0;
  const ssize_t got = read(0, &byte, 1);
  if (got == 0) return -2;
  return got == 1 ? byte : -1;
}

}  // namespace

Key KeyInput::next() {
  while (!ended) {
    const int c = readByte();
    if (c == -2) ended = true;
    if (c < 0) return Key::None;
    if (c == ' ') return Key::PauseResume;
    if (c == '+' || c == '=') return Key::Louder;
    if (c == '-') return Key::Softer;
    if (c == 'q' || c == 'Q') return Key::Quit;
    // An arrow: ESC [ C (right) or ESC [ D (left).
    if (c == 0x1B && readByte() == '[') {
      // ESC [ A (up) matches neither letter: its three bytes are used up and the loop goes on.
      const int arrow = readByte();
      if (arrow == 'C') return Key::Forward;
      if (arrow == 'D') return Key::Back;
    }
  }
  return Key::None;
}

#endif

}  // namespace velvo_cli
