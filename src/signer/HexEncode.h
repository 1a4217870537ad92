#pragma once

#include <cstddef>
#include <string>

namespace nimbo_signer {

// Each of the `count` bytes at `bytes` as two lowercase hexadecimal digits,
// no separators: 2 * count characters.
std::string hexEncode(const unsigned char* bytes, std::size_t count);

}  // namespace nimbo_signer
