#pragma once

#include "platform/FileOps.h"

namespace velvo_platform {

// The one place where an errno value of a file call becomes a FileError.
FileError fromErrno(int error);

}  // namespace velvo_platform
