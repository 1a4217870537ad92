#pragma once

#include <cstdint>

namespace velvo_audio {

// The answers of the PCM device, numbered as the system's playback command
// interface numbers the errors of the same names, so the player and
// playbackErrorText read them as any device's.
namespace device_error {
constexpr std::uint32_t kUnrecognizedKeyword = 259;
constexpr std::uint32_t kUnrecognizedCommand = 261;
constexpr std::uint32_t kInvalidDeviceName = 263;  // nothing open
constexpr std::uint32_t kOutOfMemory = 264;
constexpr std::uint32_t kCannotLoadDriver = 266;   // the sound output cannot be used
constexpr std::uint32_t kBadInteger = 270;
constexpr std::uint32_t kFileNotFound = 275;
constexpr std::uint32_t kOutOfRange = 282;
constexpr std::uint32_t kParamOverflow = 268;
constexpr std::uint32_t kInvalidFile = 296;          // cannot be decoded
constexpr std::uint32_t kNonapplicableFunction = 302;
}  // namespace device_error

}  // namespace velvo_audio
