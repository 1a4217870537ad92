#pragma once

#include <string>

#include "platform/Guid.h"

namespace nimbo_signer {

// The nonce text of `guid`: "{", Data1 as 8, Data2 and Data3 as 4 uppercase
// hexadecimal digits, Data4[0] as 2 digits padded with a SPACE (the gateway
// expects exactly this), Data4[1..7] as 2 zero-padded digits each, "}".
// Always 34 characters.
std::string formatNonce(const velvo_platform::Guid& guid);

// The nonce of a fresh random GUID, or empty text when the system cannot
// make one (a nonce must never repeat). Any thread.
std::string makeNonce();

}  // namespace nimbo_signer
