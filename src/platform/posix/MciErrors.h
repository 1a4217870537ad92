#pragma once

#include <cstdint>

namespace velvo_platform {

// Error codes of our playback command interface, numbered as the Windows
// multimedia command interface numbers the errors of the same names.
namespace mci_error {
constexpr std::uint32_t kUnrecognizedKeyword = 259;
constexpr std::uint32_t kUnrecognizedCommand = 261;
constexpr std::uint32_t kInvalidDeviceName = 263;   // alias not open
constexpr std::uint32_t kOutOfMemory = 264;
constexpr std::uint32_t kCannotLoadDriver = 266;    // audio sink unusable
constexpr std::uint32_t kMissingCommandString = 267;
constexpr std::uint32_t kParamOverflow = 268;       // reply buffer too small
constexpr std::uint32_t kBadInteger = 270;          // a number word that is no number
constexpr std::uint32_t kMissingParameter = 273;
constexpr std::uint32_t kFileNotFound = 275;
constexpr std::uint32_t kDeviceNotReady = 276;      // preroll timed out
constexpr std::uint32_t kInternal = 277;
constexpr std::uint32_t kExtensionNotFound = 281;  // no device for the file's extension,
                                                   // or a command on an alias not open
constexpr std::uint32_t kOutOfRange = 282;         // a seek or a volume beyond its range
constexpr std::uint32_t kDuplicateAlias = 289;
constexpr std::uint32_t kMissingDeviceName = 292;
constexpr std::uint32_t kNoClosingQuote = 294;
constexpr std::uint32_t kInvalidFile = 296;         // not playable audio
constexpr std::uint32_t kNonapplicableFunction = 302;  // resume of a track not paused
}  // namespace mci_error

}  // namespace velvo_platform
