/*
 * Puts the Windows and POSIX variants of each system call behind one set of functions. Text read
 * from Windows passes through utf8(), and environment lookups through variable(), which gives an
 * empty string for unset and empty alike. Signals are just recorded by the handler, so a loop has
 * to poll interruptRequested() once catchInterrupts() has installed it. exitNow() is the way out
 * that skips normal teardown.
 */
#include "HostEnvironment.h"

#include <csignal>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace velvo_cli {
namespace {

// A signal handler can portably write this type, so the handler sets the flag and does nothing
// else. Nothing here clears it, so one signal stays visible to later polls.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) { interrupted = 1; }

#if defined(_WIN32)
// `text` in UTF-8; empty when it is not valid UTF-16.
std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  // The length counts the terminator because -1 was passed: 1 means an empty string, 0 a failed
  // conversion.
  if (length <= 1) return std::string();
  std::string out(static_cast<std::size_t>(length), '\0');
  if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, &out[0], length, nullptr, nullptr) != length) {
    return std::string();
  }
  out.resize(static_cast<std::size_t>(length - 1));
  return out;
}

std::string variable(const char* name) {
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  const wchar_t* value = _wgetenv(wideName.c_str());
  return value == nullptr ? std::string() : utf8(value);
}
#else
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}
#endif

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
#if defined(_WIN32)
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // When the split fails, control falls through to the narrow `argv` below.
  if (wide != nullptr) {
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8(wide[i]));
    LocalFree(wide);
    return arguments;
  }
#endif
  return std::vector<std::string>(argv, argv + argc);
}

void printInUtf8() {
#if defined(_WIN32)
  SetConsoleOutputCP(CP_UTF8);
#endif
}

std::string defaultWorkDirectory() {
#if defined(_WIN32)
  const std::string local = variable("LOCALAPPDATA");
  return local.empty() ? std::string() : local + "\\velvo-music";
#else
  const std::string xdg = variable("XDG_CACHE_HOME");
  // A relative value is ignored: "cache" falls through to HOME, while "/var/c" gives
  // "/var/c/velvo-music".
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/velvo-music";
  const std::string home = variable("HOME");
  return home.empty() ? std::string() : home + "/.cache/velvo-music";
#endif
}

const char* defaultWorkDirectoryRule() {
#if defined(_WIN32)
  return "%LOCALAPPDATA%\\velvo-music";
#else
  return "$XDG_CACHE_HOME/velvo-music or ~/.cache/velvo-music";
#endif
}

bool setVariable(const char* name, const std::string& value) {
#if defined(_WIN32)
  return _putenv_s(name, value.c_str()) == 0;
#else
  return ::setenv(name, value.c_str(), 1) == 0;
#endif
}

bool isTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(::fileno(stream)) != 0;
#endif
}

int terminalColumns(std::FILE* stream) {
  if (!isTerminal(stream)) return 0;
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  const HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (!GetConsoleScreenBufferInfo(console, &info)) return 0;
  // Both edges are inclusive, so columns 0 to 119 make a width of 120.
  return info.srWindow.Right - info.srWindow.Left + 1;
#else
  struct winsize size {};
  if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
#endif
}

void catchInterrupts() {
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
}

bool interruptRequested() { return interrupted != 0; }

void exitNow(int code) {
  // _Exit is not required to flush stdio buffers, so text still held there could be lost without
  // these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace velvo_cli
