#pragma once

#include <string>

namespace velvo_cli {

// What a result code of a service call means, in a few words, for the
// failure line. The wrapper's callables carry the code of the service's
// answer (or one of the library's own), not its message text.
//   -10        the request was not sent (no key pair)
//   -1         no readable answer
//   100-599    the service's own code, named like the HTTP status
//   others     the service's code as it stands
std::string serviceCodeMeaning(int code, const std::string& gatewayUrl);

// The same for the completion code of a download, which may also be a
// libcurl result code (1-99) of the file transfer, 0 for a file that could
// not be moved into place, -1 for a temporary file that could not be
// opened, -11 for a format that may not name a file, or -13 for a file
// past the download size limit.
std::string downloadCodeMeaning(int code, bool transferTried, const std::string& gatewayUrl);

}  // namespace velvo_cli
