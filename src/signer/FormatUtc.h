#pragma once

#include <chrono>
#include <string>

namespace nimbo_signer {

// `when` in UTC, whole seconds (a fraction is dropped, never rounded),
// formatted by strftime with `format` into at most 99 characters. Empty when
// the instant cannot be broken down. Any thread.
std::string formatUtc(std::chrono::system_clock::time_point when, const char* format);

}  // namespace nimbo_signer
