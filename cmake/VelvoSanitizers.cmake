# velvo_sanitizers: compile and link flags for the sanitizers named in
# VELVO_SANITIZE, linked privately by every target of ours.
add_library(velvo_sanitizers INTERFACE)
if(VELVO_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "VELVO_SANITIZE is supported with GCC and Clang only")
  endif()
  set(_velvo_san_flags -fsanitize=${VELVO_SANITIZE} -fno-omit-frame-pointer)
  if(VELVO_SANITIZE MATCHES "undefined")
    list(APPEND _velvo_san_flags -fno-sanitize-recover=undefined)
  endif()
  target_compile_options(velvo_sanitizers INTERFACE ${_velvo_san_flags})
  target_link_options(velvo_sanitizers INTERFACE ${_velvo_san_flags})
endif()

# A fuzzing build instruments every target of ours for libFuzzer's coverage
# feedback; only the fuzz programs link libFuzzer's driver itself.
if(VELVO_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELVO_BUILD_FUZZERS needs Clang (libFuzzer)")
  endif()
  target_compile_options(velvo_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()
