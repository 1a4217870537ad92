#pragma once

namespace velvo_cli {

// A key pressed while a track plays, as `play` understands it.
enum class Key { None, PauseResume, Back, Forward, Louder, Softer, Quit };

// Reads the keys of standard input without waiting: a terminal is put into
// a mode without line buffering or echo for the object's life (and put
// back by the destructor); a pipe or file is read as it comes, so a test
// can feed keys. Main thread only.
class KeyInput {
 public:
  KeyInput();
  KeyInput(const KeyInput&) = delete;
  KeyInput& operator=(const KeyInput&) = delete;
  ~KeyInput();

  // The next key waiting, or None; unknown bytes are skipped.
  Key next();

 private:
  bool restore = false;
  bool ended = false;
  unsigned char saved[64] = {};  // the terminal's settings, opaque here
};

}  // namespace velvo_cli
