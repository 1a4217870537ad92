/*
 * Sorts errno values into the few FileError kinds that callers tell apart. Only 0 gives None: a
 * value without a case of its own becomes Other, so it still counts as a failure.
 */
#include "platform/posix/FileErrors.h"

#include <cerrno>

namespace velvo_platform {

FileError fromErrno(int error) {
  switch (error) {
    case 0:
      return FileError::None;
    case ENOENT:
    case ENOTDIR:
      return FileError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ENOTEMPTY:
    case EEXIST:
      return FileError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::NoSpace;
    default:
      return FileError::Other;
  }
}

}  // namespace velvo_platform
