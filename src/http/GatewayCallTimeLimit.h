#pragma once

namespace HttpUtils {

// The longest one gateway call (HttpRequest::perform) may take in all, in
// seconds, for the calls that start afterwards; 0 or less restores the
// default of 10 s. Process-wide and not exported: the library's tests set
// it to what they mean where a loaded machine could reach the default.
// Safe from any thread.
void setGatewayCallTimeLimit(int seconds);

// The limit in force, in seconds (10 unless set).
int gatewayCallTimeLimit();

}  // namespace HttpUtils
