#pragma once

#include <cstdint>

namespace velvo_test {
namespace heap {

// A limit on the memory the program's C++ heap may hold: this program's
// own operator new and delete (HeapCap.cpp), which every C++ allocation of
// the process goes through where the program's definitions take the place
// of every shared library's (ELF systems; not Windows, whose DLLs keep
// their own), the library's and its C++ dependencies' alike,
// count the bytes in use and refuse (std::bad_alloc, or null for nothrow)
// one that would take them past the limit, on every thread but those
// exempted. Works alike under the sanitizers, which a limit on the address
// space does not. Any thread.

// Bytes held now through operator new.
std::int64_t inUse();
// From now on, at most `bytes` in use; lift() ends the limit.
void limitTo(std::int64_t bytes);
void lift();
// Allocations refused since the program started.
int refusals();
// The calling thread's allocations are never refused (a test server's).
void exemptThisThread();

}  // namespace heap
}  // namespace velvo_test
