# No path of the build machine in what the Windows build ships: __FILE__
# and the debug information name our sources, the build tree and the
# dependencies' prefix (VELVO_WINDOWS_PREFIX) by relative names instead.
# The most specific folder comes last, since the compiler tries the maps in
# the reverse of their order. scripts/check-windows-build-paths.sh holds
# the installed files to this.
if(WIN32 AND (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>)
  string(FIND "${PROJECT_BINARY_DIR}/" "${PROJECT_SOURCE_DIR}/" _velvo_build_inside)
  if(NOT _velvo_build_inside EQUAL 0)
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>)
  endif()
  foreach(_velvo_prefix ${VELVO_WINDOWS_PREFIX})
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${_velvo_prefix}=prefix>)
  endforeach()
endif()
