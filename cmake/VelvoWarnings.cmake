# velvo_warnings: an interface target that every target of ours links
# privately, so warning flags stay off third-party code and out of the
# installed package.
add_library(velvo_warnings INTERFACE)
if(MSVC)
  target_compile_options(velvo_warnings INTERFACE /W4 $<$<BOOL:${VELVO_WERROR}>:/WX>)
else()
  # C and C++ only: the Windows resource compiler takes none of them.
  target_compile_options(velvo_warnings INTERFACE
    "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra;-Wpedantic;$<$<BOOL:${VELVO_WERROR}>:-Werror>>")
endif()
