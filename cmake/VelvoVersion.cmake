# One version: project(VERSION) above is its source. The public headers'
# copy, include/velvomusic/version.h, is committed rather than generated,
# so that include/ alone is the whole public surface (hosts, the header
# checks and the samples compile from it without a build tree); this check
# stops the configuration when the two differ, so neither can change alone.
set(_velvo_version_header ${PROJECT_SOURCE_DIR}/include/velvomusic/version.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_velvo_version_header})
file(STRINGS ${_velvo_version_header} _velvo_version_lines
  REGEX "^#define VELVOMUSIC_VERSION_(MAJOR|MINOR|PATCH) ")
foreach(_part MAJOR MINOR PATCH)
  set(_velvo_header_value "")
  foreach(_line ${_velvo_version_lines})
    if(_line MATCHES "^#define VELVOMUSIC_VERSION_${_part} ([0-9]+)$")
      set(_velvo_header_value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT _velvo_header_value STREQUAL "${PROJECT_VERSION_${_part}}")
    message(FATAL_ERROR
      "include/velvomusic/version.h gives VELVOMUSIC_VERSION_${_part} "
      "'${_velvo_header_value}', but the project's version is ${PROJECT_VERSION}: "
      "change both together")
  endif()
endforeach()
