# CLI11 for the command-line tools. It is header-only, so the Windows cross
# build takes the build machine's headers: their folder alone is copied
# into the build tree, since /usr/include itself would put this machine's
# Linux headers of other libraries before the Windows ones.
if(CMAKE_CROSSCOMPILING)
  find_path(VELVO_CLI11_SOURCE_DIR CLI/CLI.hpp
    PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${VELVO_CLI11_SOURCE_DIR}/CLI DESTINATION ${PROJECT_BINARY_DIR}/cli11)
  # Where they came from, for the notices (scripts/third-party-notices.sh).
  file(WRITE ${PROJECT_BINARY_DIR}/cli11/.velvo-copied-from ${VELVO_CLI11_SOURCE_DIR})
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/cli11)
else()
  find_package(CLI11 REQUIRED)
endif()
