#ifndef VELVOMUSIC_VERSION_H
#define VELVOMUSIC_VERSION_H

/* The version of these headers, for C and C++ hosts alike. The library
 * says its own at run time (velvo_version(), VelvoMusicWrapper::version()),
 * so a host can tell headers from a library of another release. The
 * build's project version is the one source: configuring the build stops
 * when these numbers differ from it. */
#define VELVOMUSIC_VERSION_MAJOR 0
#define VELVOMUSIC_VERSION_MINOR 1
#define VELVOMUSIC_VERSION_PATCH 0

/* A version as one number that orders as the versions do: the major
 * number in bits 16 and up, the minor in bits 8 to 15, the patch in bits
 * 0 to 7 (minor and patch below 256). Usable in #if. */
#define VELVOMUSIC_VERSION_NUMBER(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))

/* The headers' version as such a number. */
#define VELVOMUSIC_VERSION \
  VELVOMUSIC_VERSION_NUMBER(VELVOMUSIC_VERSION_MAJOR, VELVOMUSIC_VERSION_MINOR, VELVOMUSIC_VERSION_PATCH)

#endif /* VELVOMUSIC_VERSION_H */
