#pragma once

#include <cstdlib>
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

}  // namespace velvo_test
