#pragma once

// Marks the functions of the host utility library for export from, or
// import into, the module that provides them.
#if defined(_WIN32)
#if defined(VELVOHOST_BUILDING_LIBRARY)
#define VELVOHOST_API __declspec(dllexport)
#else
#define VELVOHOST_API __declspec(dllimport)
#endif
#else
#define VELVOHOST_API __attribute__((visibility("default")))
#endif
