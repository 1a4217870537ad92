#pragma once

#include <gtest/gtest.h>

#include <velvomusic/api/VelvoMusicWrapper.h>

namespace velvo_test {

// Waits, once every test of the program has run, for the library's threads
// to be idle. Configuring an https gateway reads the roots of trust ahead
// on a worker; a test program whose test server brought OpenSSL up first
// has OpenSSL clean up at exit, under a read still running. A host that
// exits at once meets the same unless the library settled OpenSSL first.
class LibraryIdleAtExit : public ::testing::Environment {
 public:
  void TearDown() override { VelvoMusicWrapper::waitUntilIdle(60000); }
};

inline const ::testing::Environment* const kLibraryIdleAtExit =
    ::testing::AddGlobalTestEnvironment(new LibraryIdleAtExit);

}  // namespace velvo_test
