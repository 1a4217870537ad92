/*
 * Makes a random GUID from sixteen bytes of OpenSSL's generator; when that fails, it returns false
 * and leaves `guid` unchanged.
 */
#include "platform/Guid.h"

#include <openssl/rand.h>

#include "platform/CryptoLibrary.h"

namespace velvo_platform {

bool newGuid(Guid& guid) {
  settleCryptoLibrary();
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // A random (version 4, RFC 4122 variant) GUID, as CoCreateGuid makes them.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // Keeps the low six bits and sets the top two to binary 10: 0xFF becomes 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // The bytes are joined high byte first, so the version digit lands at the top of Data3 whatever
  // the machine's byte order.
  guid.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
               (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return true;
}

}  // namespace velvo_platform
