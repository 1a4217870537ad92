#pragma once

// Marks the one class that the shared library exports. Everything else in
// the library has hidden visibility.
#if defined(_WIN32)
#if defined(VELVO_BUILDING_LIBRARY)
#define VELVO_API __declspec(dllexport)
#else
#define VELVO_API __declspec(dllimport)
#endif
#else
#define VELVO_API __attribute__((visibility("default")))
#endif
