#!/usr/bin/env bash
# Fails unless every symbol in the export table of the Windows DLL belongs
# to VelvoMusicWrapper or is a function of the C interface (velvo_*, C
# linkage, undecorated), and VelvoMusicWrapper::Create and
# velvo_music_create are among them. Reads
# the table with MinGW-w64's objdump.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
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
for required in velvo_music_create velvo_music_destroy velvo_code_text velvo_code_text_in \
                velvo_set_call_report_callback velvo_set_log_callback velvo_set_log_file \
                velvo_read_music_pcm velvo_set_pcm_callback velvo_set_gateway_multiplexing; do
  if ! grep -q -x "$required" <<<"$names"; then
    echo "$required is not exported" >&2
    exit 1
  fi
done
echo "exports of $(basename "$library"): VelvoMusicWrapper and the C interface ($(printf '%s\n' "$names" | grep -c .) symbols)"
printf '%s\n' "$demangled" | sed 's/^/  /'
