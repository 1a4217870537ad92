# Installs the shared library, its public headers and a CMake package, so a
# host writes find_package(VelvoMusic) and links VelvoMusic::velvomusic.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS velvomusic velvohost
  EXPORT VelvoMusicTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The public headers: include/ as it stands, and nothing else (the .inc
# files are the records' definitions that two headers share).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/velvomusic
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp" PATTERN "*.inc")

install(EXPORT VelvoMusicTargets
  NAMESPACE VelvoMusic::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VelvoMusic)

configure_package_config_file(cmake/VelvoMusicConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/VelvoMusicConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VelvoMusic)
write_basic_package_version_file(
  ${CMAKE_CURRENT_BINARY_DIR}/VelvoMusicConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/VelvoMusicConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VelvoMusicConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/VelvoMusic)

# A pkg-config file for hosts that do not use CMake. Its prefix is found
# from the file's own place, so the tree may be installed anywhere.
file(RELATIVE_PATH VELVO_PC_PREFIX_FROM_PCDIR
  "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" VELVO_PC_PREFIX_FROM_PCDIR "${VELVO_PC_PREFIX_FROM_PCDIR}")
configure_file(cmake/velvomusic.pc.in ${CMAKE_CURRENT_BINARY_DIR}/velvomusic.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/velvomusic.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The command-line host and the local gateway sandbox, found beside the
# libraries through their run path.
if(VELVO_BUILD_TOOLS)
  set(_velvo_tools velvo-music)
  if(TARGET velvo-gateway)
    list(APPEND _velvo_tools velvo-gateway)
  endif()
  if(NOT WIN32)
    file(RELATIVE_PATH _velvo_bin_to_lib
      "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CMAKE_INSTALL_LIBDIR}")
    set_target_properties(${_velvo_tools} PROPERTIES
      INSTALL_RPATH "$ORIGIN/${_velvo_bin_to_lib}")
  endif()
  install(TARGETS ${_velvo_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The project's licence and the notices of the third-party software inside
# what is shipped, written from the link maps once every shipped file is
# linked (scripts/third-party-notices.sh; Debian's package database names
# the owner of each system library, so the notices need dpkg).
set(VELVO_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/velvomusic)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${VELVO_DOC_DIR})
find_program(VELVO_DPKG dpkg)
get_property(_velvo_shipped GLOBAL PROPERTY VELVO_SHIPPED_TARGETS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND VELVO_DPKG)
  set(_velvo_maps)
  foreach(_target ${_velvo_shipped})
    list(APPEND _velvo_maps "${PROJECT_BINARY_DIR}/linkmaps/${_target}.map:$<TARGET_FILE_NAME:${_target}>")
  endforeach()
  set(VELVO_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES)
  add_custom_command(OUTPUT ${VELVO_NOTICES}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/third-party-notices.sh ${VELVO_NOTICES} ${_velvo_maps}
      -- ${VELVO_WINDOWS_PREFIX}
    DEPENDS ${_velvo_shipped} ${PROJECT_SOURCE_DIR}/scripts/third-party-notices.sh
    COMMENT "Writing THIRD-PARTY-NOTICES"
    VERBATIM)
  add_custom_target(velvo_notices ALL DEPENDS ${VELVO_NOTICES})
  install(FILES ${VELVO_NOTICES} DESTINATION ${VELVO_DOC_DIR})
  # The notices name every library linked into each shipped file (as its
  # link map lists them), in a section that says the file contains it.
  if(VELVO_BUILD_TESTS)
    set(_velvo_shipped_files)
    foreach(_target ${_velvo_shipped})
      list(APPEND _velvo_shipped_files $<TARGET_FILE:${_target}>)
    endforeach()
    add_test(NAME third_party_notices
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-notices.sh ${VELVO_NOTICES} ${PROJECT_BINARY_DIR}
        ${_velvo_shipped_files})
  endif()
else()
  message(STATUS "THIRD-PARTY-NOTICES: not written (needs GCC's link maps and dpkg)")
endif()
