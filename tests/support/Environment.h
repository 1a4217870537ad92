#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velvo_test {

// Sets the environment variable `name` of this process for std::getenv:
// setenv on POSIX systems, the C runtime's _putenv_s on Windows.
inline void setEnvironment(const std::string& name, const std::string& value) {
#if defined(_WIN32)
  ::_putenv_s(name.c_str(), value.c_str());
#else
  ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

// Sets `name` to the UTF-8 text `value` whole: on Windows through the wide
// call (_wputenv_s), which the narrow one would give in the ANSI code page.
inline void setEnvironmentUtf8(const std::string& name, const std::string& value) {
#if defined(_WIN32)
  const std::wstring wideName = std::filesystem::u8path(name).wstring();
  ::_wputenv_s(wideName.c_str(), std::filesystem::u8path(value).wstring().c_str());
#else
  setEnvironment(name, value);
#endif
}

// Removes `name` from the environment of this process.
inline void clearEnvironment(const std::string& name) {
#if defined(_WIN32)
  ::_putenv_s(name.c_str(), "");
#else
  ::unsetenv(name.c_str());
#endif
}

}  // namespace velvo_test
