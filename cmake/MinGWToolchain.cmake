# Cross-compiles for Windows with Debian's MinGW-w64 compilers (the POSIX
# thread model, which std::thread needs): 64-bit by default, 32-bit with
# VELVO_WINDOWS_ARCH=x86 (a CMake variable, or the environment's).
# Libraries and packages are looked up in MinGW's own tree and in the
# folders listed in VELVO_WINDOWS_PREFIX (scripts/windows-deps.sh prints the one it built),
# never among this machine's Linux libraries.
set(CMAKE_SYSTEM_NAME Windows)

if(NOT VELVO_WINDOWS_ARCH AND DEFINED ENV{VELVO_WINDOWS_ARCH})
  set(VELVO_WINDOWS_ARCH $ENV{VELVO_WINDOWS_ARCH})
endif()
if(NOT VELVO_WINDOWS_ARCH)
  set(VELVO_WINDOWS_ARCH x64)
endif()
if(VELVO_WINDOWS_ARCH STREQUAL "x64")
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
  set(VELVO_MINGW_TRIPLET x86_64-w64-mingw32)
elseif(VELVO_WINDOWS_ARCH STREQUAL "x86")
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(VELVO_MINGW_TRIPLET i686-w64-mingw32)
else()
  message(FATAL_ERROR "VELVO_WINDOWS_ARCH is x64 or x86, not '${VELVO_WINDOWS_ARCH}'")
endif()
set(CMAKE_C_COMPILER ${VELVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELVO_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${VELVO_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${VELVO_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# Passed on to try_compile projects, which read the toolchain file again.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELVO_WINDOWS_PREFIX VELVO_WINDOWS_ARCH)
if(NOT VELVO_WINDOWS_PREFIX AND DEFINED ENV{VELVO_WINDOWS_PREFIX})
  set(VELVO_WINDOWS_PREFIX $ENV{VELVO_WINDOWS_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${VELVO_MINGW_TRIPLET} ${VELVO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
