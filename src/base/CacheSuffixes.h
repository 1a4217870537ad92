#pragma once

namespace velvo::base {

// The files that sit beside a cache file "<id>.<format>": the temporary file
// a download writes before it moves the whole track into place, and the lock
// file of the path's cross-process download guard. Neither is ever a cache
// file name.
inline constexpr char kTemporarySuffix[] = ".tempfile";
inline constexpr char kLockSuffix[] = ".lock";

}  // namespace velvo::base
