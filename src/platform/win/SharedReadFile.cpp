#include "platform/SharedReadFile.h"

namespace velvo_platform {

// Not yet on Windows: a streamed track cannot be read here, and the player
// hears so from a null file.
std::unique_ptr<SharedReadFile> SharedReadFile::open(const std::wstring&) { return nullptr; }

}  // namespace velvo_platform
