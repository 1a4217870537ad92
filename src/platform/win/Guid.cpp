/*
 * Fills the caller's Guid field by field from one the system generates, and leaves it untouched
 * when the system call does not return S_OK.
 */
#include "platform/Guid.h"

#include <objbase.h>

namespace velvo_platform {

bool newGuid(Guid& guid) {
  GUID fresh;
  if (::CoCreateGuid(&fresh) != S_OK) return false;
  guid.Data1 = static_cast<std::uint32_t>(fresh.Data1);
  guid.Data2 = static_cast<std::uint16_t>(fresh.Data2);
  guid.Data3 = static_cast<std::uint16_t>(fresh.Data3);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(fresh.Data4[i]);
  return true;
}

}  // namespace velvo_platform
