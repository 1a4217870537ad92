# What every shipped DLL and program gets:
# - on Windows, a VERSIONINFO resource made by windres from
#   cmake/VelvoVersionInfo.rc.in with the project's version (the one source
#   of it), so Explorer and installers read the file's version, name and
#   description;
# - a link map (linkmaps/TARGET.map in the build tree, with TARGET.dir
#   naming the folder it was linked in), the linker's own
#   account of every archive member and library it took, from which
#   scripts/third-party-notices.sh writes the notices and
#   scripts/check-notices.sh checks them.
#   velvo_shipped(TARGET "description")
if(WIN32)
  enable_language(RC)
endif()

function(velvo_shipped target description)
  set_property(GLOBAL APPEND PROPERTY VELVO_SHIPPED_TARGETS ${target})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE "LINKER:-Map=${PROJECT_BINARY_DIR}/linkmaps/${target}.map")
    # The folder the linker runs in, which relative names in the map start
    # from; then the build tree, whose files are not third-party.
    file(WRITE ${PROJECT_BINARY_DIR}/linkmaps/${target}.dir
      "${CMAKE_CURRENT_BINARY_DIR}\n${PROJECT_BINARY_DIR}\n")
  endif()
  if(NOT WIN32)
    return()
  endif()
  get_target_property(_type ${target} TYPE)
  get_target_property(_name ${target} OUTPUT_NAME)
  if(NOT _name)
    set(_name ${target})
  endif()
  if(_type STREQUAL "EXECUTABLE")
    set(VELVO_RC_FILETYPE VFT_APP)
    set(VELVO_RC_FILENAME ${_name}.exe)
  else()
    set(VELVO_RC_FILETYPE VFT_DLL)
    set(VELVO_RC_FILENAME ${_name}.dll)
  endif()
  set(VELVO_RC_NAME ${_name})
  set(VELVO_RC_DESCRIPTION "${description}")
  set(_rc ${PROJECT_BINARY_DIR}/versioninfo/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VelvoVersionInfo.rc.in ${_rc} @ONLY)
  target_sources(${target} PRIVATE ${_rc})
endfunction()
