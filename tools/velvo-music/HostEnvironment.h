#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What velvo-music needs from the operating system, in one place.
namespace velvo_cli {

// The program's arguments in UTF-8, argv[0] first. On Windows they are
// read from the command line in UTF-16, since `argv` holds them in the ANSI
// code page (a name outside it arrives with "?" in place of what it lacks);
// elsewhere `argv` is taken as it is. Call once, from main.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// On a Windows console, sets the output code page to UTF-8, the encoding
// of everything velvo-music prints; nothing elsewhere.
void printInUtf8();

// The user's cache folder for velvo-music: $XDG_CACHE_HOME/velvo-music when
// XDG_CACHE_HOME is an absolute path, else $HOME/.cache/velvo-music (on
// Windows %LOCALAPPDATA%\velvo-music). Empty when none of them is set.
std::string defaultWorkDirectory();

// How this system's defaultWorkDirectory() is made, in words for --help:
// "%LOCALAPPDATA%\velvo-music" on Windows, the XDG rule elsewhere.
const char* defaultWorkDirectoryRule();

// Sets the environment variable `name` to `value` for this process, as if
// it had been started with it; false when the system refuses. Call before
// any thread starts and before the library reads its settings.
bool setVariable(const char* name, const std::string& value);

// Whether `stream` is a terminal.
bool isTerminal(std::FILE* stream);

// The width in columns of the terminal `stream` writes to; 0 when it is not
// a terminal or its width is unknown.
int terminalColumns(std::FILE* stream);

// Makes Ctrl-C (and a termination request) set a flag instead of ending the
// process; interruptRequested() reads it. Call once, from the main thread.
void catchInterrupts();
bool interruptRequested();

// Ends the process at once with `code`, after flushing standard output and
// error, without running static destructors: for a call that did not answer
// in time, whose worker thread may still be running inside the library.
[[noreturn]] void exitNow(int code);

}  // namespace velvo_cli
