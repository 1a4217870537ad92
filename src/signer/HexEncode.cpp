/*
 * Writes each byte's high half, then its low half, into text sized beforehand: 0xAF becomes "af".
 */
#include "signer/HexEncode.h"

namespace nimbo_signer {

std::string hexEncode(const unsigned char* bytes, std::size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(2 * count, '0');
  for (std::size_t i = 0; i < count; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace nimbo_signer
