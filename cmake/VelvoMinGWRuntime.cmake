# The DLLs of MinGW-w64's C++ runtime that a MinGW build of the library
# needs beside it (and that the host shares, since standard library types
# cross the interface): copied into the build's program folder, so the
# tests start there, and installed with the library.
set(VELVO_MINGW_RUNTIME_DLLS)
foreach(_dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
    OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    message(FATAL_ERROR "MinGW runtime ${_dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  list(APPEND VELVO_MINGW_RUNTIME_DLLS ${_path})
  file(COPY ${_path} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
