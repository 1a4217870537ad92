#pragma once

namespace velvo_api {

// The longest a download's transfer may take in all, in seconds, for the
// downloads that start afterwards; 0 or less: the transport's default. Safe
// from any thread.
void setDownloadTimeLimit(int seconds);

// The limit last set, 0 for the default.
int downloadTimeLimit();

}  // namespace velvo_api
