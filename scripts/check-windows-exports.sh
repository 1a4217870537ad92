#!/usr/bin/env bash
# Fails unless every symbol in the export table of the Windows DLL belongs
# to VelvoMusicWrapper or is a function of the C interface (velvo_*, C
# linkage, undecorated), and VelvoMusicWrapper::Create and
# velvo_music_create are among them. Reads
# the table with MinGW-w64's objdump.
set -euo pipefail
library=${1:?usage: check-windows-exports.sh LIBRARY.dll}
objdump=${VELVO_MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}

names=$("$objdump" -p "$library" |
  sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p')
if [ -z "$names" ]; then
  echo "$library exports nothing" >&2
  exit 1
fi
demangled=$(printf '%s\n' "$names" | c++filt)
unexpected=$(printf '%s\n' "$demangled" | grep -v -E 'VelvoMusicWrapper|^velvo_[a-z_]+$' || true)
if [ -n "$unexpected" ]; then
  echo "exported beyond VelvoMusicWrapper and the C interface:" >&2
  printf '%s\n' "$unexpected" >&2
  exit 1
fi
if ! grep -q '^VelvoMusicWrapper::Create()$' <<<"$demangled"; then
  echo "VelvoMusicWrapper::Create is not exported" >&2
  exit 1
fi
for required in velvo_music_create velvo_music_destroy velvo_code_text; do
  if ! grep -q -x "$required" <<<"$names"; then
    echo "$required is not exported" >&2
    exit 1
  fi
done
echo "exports of $(basename "$library"): VelvoMusicWrapper and the C interface ($(printf '%s\n' "$names" | grep -c .) symbols)"
printf '%s\n' "$demangled" | sed 's/^/  /'
