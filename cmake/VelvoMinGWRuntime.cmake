# MinGW-w64's C++ runtime, libgcc and winpthread are linked statically into
# every DLL and program of the Windows build, so velvomusic.dll, velvohost.dll
# and velvo-music.exe import only DLLs of Windows itself: nothing else to
# ship, and no clash with another MinGW runtime already in the host's
# process (their generic names are shared by every MinGW program). Each
# module then has its own copy of the runtime; the C heap under it is
# msvcrt's, one per process, so what one module allocates another may free,
# as the standard library types crossing the interface require.
# scripts/check-windows-imports.sh holds the shipped files to this.
add_link_options(-static-libgcc -static-libstdc++ -static)
