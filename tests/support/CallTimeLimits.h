#pragma once

#include <httplib.h>

#include "http/GatewayCallTimeLimit.h"

namespace velvo_test {

// The time a gateway call of a test may take: a bound only a hang reaches.
// A loaded machine (a ThreadSanitizer build beside other builds, or two
// cores for hundreds of calls at once) answers many seconds late, and the
// library's own default of 10 s would turn a late answer into a failure.
constexpr int kGatewayCallSeconds = 60;

// Gives every gateway call the process makes from now on that time. The
// servers of the tests call it as they start; a test of the default limit
// itself sets the limit it checks.
inline void giveGatewayCallsTheTimeOfALoadedMachine() {
  HttpUtils::setGatewayCallTimeLimit(kGatewayCallSeconds);
}

// A client of the tests waits for its answer as long as a gateway call of
// the library may take (cpp-httplib's own limits are a few seconds, which
// a loaded machine reaches).
template <typename Client>
inline void timeLikeALoadedMachine(Client& client) {
  client.set_connection_timeout(kGatewayCallSeconds, 0);
  client.set_read_timeout(kGatewayCallSeconds, 0);
  client.set_write_timeout(kGatewayCallSeconds, 0);
}

}  // namespace velvo_test
