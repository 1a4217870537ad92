#pragma once

#include <objidl.h>

#include <memory>
#include <string>

#include "platform/ArrivingFile.h"

namespace velvo_platform {

// An IStream over the bytes of a download as they arrive, for Media
// Foundation's byte stream (MFCreateMFByteStreamOnStream). Read gives every
// byte asked for, waiting in ArrivingFile::read for those not there yet:
// it is short only at the file's whole length, so a decoder never takes
// bytes that have not come for the end of the track. Stat gives the whole
// length (waiting for the answer that names it). A failed download or
// cancelReads makes a waiting Read fail (STG_E_READFAULT) with nothing
// taken for data.
//
// Thread safety: the byte stream calls it from Media Foundation's work
// queue threads and the decoder's; its seek place has a guard of its own.
// A new stream (refcount 1) or null when memory ran out; never throws.
IStream* makeArrivingStream(std::shared_ptr<ArrivingFile> arriving, const std::wstring& name);

}  // namespace velvo_platform
