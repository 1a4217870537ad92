// Bytes into the host library's UTF-8 decoder. The wide text holds only
// Unicode scalar values, never more characters than bytes came in, encodes
// back to the same bytes when nothing had to be replaced, and decodes to
// itself once it has been encoded by the shared wide-to-UTF-8 encoder.
#include <cstddef>
#include <cstdint>
#include <string>

#include <velvomusic/host/StringConvert.h>

#include "FuzzCheck.h"
#include "base/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::wstring wide = util::stringToWString(bytes);
  VELVO_FUZZ_CHECK(wide.size() <= bytes.size());

  bool replaced = false;
  for (const wchar_t c : wide) {
    const auto value = static_cast<std::uint32_t>(c);
    VELVO_FUZZ_CHECK(value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF));
    if (value == 0xFFFD) replaced = true;
  }

  const std::string encoded = velvo::base::encodeUtf8(wide);
  if (!replaced) VELVO_FUZZ_CHECK(encoded == bytes);
  VELVO_FUZZ_CHECK(util::stringToWString(encoded) == wide);
  return 0;
}
