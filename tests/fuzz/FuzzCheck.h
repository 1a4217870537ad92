#pragma once

#include <cstdio>
#include <cstdlib>

// Stops the fuzzing run on a broken property, so libFuzzer keeps the input
// that broke it as a crash artifact.
#define VELVO_FUZZ_CHECK(condition)                                                   \
  do {                                                                                \
    if (!(condition)) {                                                               \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (false)
