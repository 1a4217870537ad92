#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velvo_platform {

// The roots of trust a system keeps in a certificate store of its own, each
// certificate in DER. Windows: the current user's "ROOT" store (which also
// lists the machine's roots), those fit for server authentication. Answers
// std::nullopt on a system whose roots are a CA bundle file instead (POSIX)
// and when the store cannot be opened. Any thread; reads the store anew on
// every call.
std::optional<std::vector<std::string>> systemRootCertificates();

}  // namespace velvo_platform
