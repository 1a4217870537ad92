#pragma once

namespace velvo_gateway {

// Shuts down (both ways) every TCP connection of this process accepted on
// 127.0.0.1:`port`. cpp-httplib's workers wait on a kept connection until
// its idle limit even once the server stops; a shut-down connection ends
// their wait at once. Found by asking each open file descriptor (each
// handle value, on Windows).
void shutDownAcceptedConnections(int port);

}  // namespace velvo_gateway
