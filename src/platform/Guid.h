#pragma once

#include <cstdint>

namespace velvo_platform {

// A globally unique identifier as its four numeric fields.
struct Guid {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
};

// Fills `guid` with a fresh random GUID. Returns false, leaving `guid`
// unchanged, when the system's generator fails. Any thread.
bool newGuid(Guid& guid);

}  // namespace velvo_platform
