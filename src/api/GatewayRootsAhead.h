#pragma once

namespace velvo_api {

// When the gateway settings in force name an https base URL, has a worker
// read the roots of their trust (their CA file, or the system's) ahead of
// the first call, so that neither the host's thread nor that call waits for
// them. Returns at once; never throws.
void readGatewayRootsAhead();

}  // namespace velvo_api
