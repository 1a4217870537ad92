/*
 * Folds the many system error codes into the few FileError values that callers tell apart; a code
 * not listed becomes Other.
 */
#include "platform/win/FileErrors.h"

namespace velvo_platform {

FileError fromSystemError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return FileError::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return FileError::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    // A target that already exists or a folder that is not empty counts as a refusal, just like a
    // file held open elsewhere.
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_DIR_NOT_EMPTY:
      return FileError::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileError::NoSpace;
    default:
      return FileError::Other;
  }
}

}  // namespace velvo_platform
