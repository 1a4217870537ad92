/*
 * Makes a nonce by printing a new GUID in a fixed layout, and passes a failure on as empty text.
 */
#include "signer/Nonce.h"

#include <cstdio>

namespace nimbo_signer {

std::string formatNonce(const velvo_platform::Guid& guid) {
  char buffer[64];
  // The widths add up to 1 + 8 + 4 + 4 + 2 + 14 + 1 = 34 characters, well inside the buffer. A
  // byte 0x0A prints as " A" in Data4[0] but as "0A" after it.
  const int length = std::snprintf(
      buffer, sizeof buffer, "{%08X%04X%04X%2X%02X%02X%02X%02X%02X%02X%02X}",
      static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
      static_cast<unsigned>(guid.Data3), static_cast<unsigned>(guid.Data4[0]),
      static_cast<unsigned>(guid.Data4[1]), static_cast<unsigned>(guid.Data4[2]),
      static_cast<unsigned>(guid.Data4[3]), static_cast<unsigned>(guid.Data4[4]),
      static_cast<unsigned>(guid.Data4[5]), static_cast<unsigned>(guid.Data4[6]),
      static_cast<unsigned>(guid.Data4[7]));
  if (length < 0) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string makeNonce() {
  velvo_platform::Guid guid;
  if (!velvo_platform::newGuid(guid)) return {};
  return formatNonce(guid);
}

}  // namespace nimbo_signer
