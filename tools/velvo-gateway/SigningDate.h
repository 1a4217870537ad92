#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velvo_gateway {

// The instant named by an "x-nimbo-date" value (UTC, as 20240102T030405Z),
// or nothing when the text does not have exactly that form or names no
// valid date and time.
std::optional<std::chrono::system_clock::time_point> parseSigningDate(const std::string& text);

}  // namespace velvo_gateway
