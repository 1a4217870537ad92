#!/usr/bin/env bash
# Runs one Windows program under Wine; CMake's cross-compiling emulator for
# the Windows build, so ctest there starts every test program through it.
#   wine-run.sh PROGRAM.exe [ARGUMENTS...]
# The exit status is the program's. Its output is collected in a file and
# then printed: wineserver would hold a pipe open for seconds after the
# program ends. With VELVO_WINE_LOGS set, the output is also kept there as
# PROGRAM.log.
#
# Settings, each taken from the environment when set: a private prefix
# (WINEPREFIX, default ${XDG_CACHE_HOME:-$HOME/.cache}/velvo-wine), no
# debug channels, no .NET or browser engine to install, no display, and an
# ALSA configuration whose default sound device is the null one, so the
# wave device exists without a sound card; and a UTF-8 locale when the
# caller's is not one (C.UTF-8): Wine names the files of the disk in the
# locale's character set, so without it no non-ASCII name reaches the disk.
set -uo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
program=${1:?usage: wine-run.sh PROGRAM [ARGUMENTS...]}
shift

export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/velvo-wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
unset DISPLAY WAYLAND_DISPLAY
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *[Uu][Tt][Ff]-8* | *[Uu][Tt][Ff]8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
if [ -z "${ALSA_CONFIG_PATH:-}" ]; then
  alsa_null=${WINEPREFIX}.asound.conf
  if [ ! -f "$alsa_null" ]; then
    mkdir -p "$(dirname "$alsa_null")"
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$alsa_null.$$"
    mv -f "$alsa_null.$$" "$alsa_null"
  fi
  export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$alsa_null
fi

output=$(mktemp "${TMPDIR:-/tmp}/velvo-wine.XXXXXX")
wine "$program" "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
if [ -n "${VELVO_WINE_LOGS:-}" ]; then
  mkdir -p "$VELVO_WINE_LOGS"
  cp "$output" "$VELVO_WINE_LOGS/$(basename "$program" .exe).log"
fi
rm -f "$output"
exit "$status"
