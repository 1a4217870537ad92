#!/usr/bin/env bash
# Fails unless the given Windows files import, directly or through a DLL
# found beside them (one we ship), only DLLs of Windows itself: the host
# ships nothing else. Reads the import tables with MinGW-w64's objdump and
# prints what each file imports.
#   check-windows-imports.sh FILE.dll|FILE.exe...
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
[ "$#" -gt 0 ] || { echo "usage: check-windows-imports.sh FILE..." >&2; exit 2; }
objdump=${VELVO_MINGW_OBJDUMP:-x86_64-w64-mingw32-objdump}

# DLLs that every Windows installation carries in its system folder.
system_dlls=" advapi32.dll bcrypt.dll crypt32.dll gdi32.dll kernel32.dll msvcrt.dll ntdll.dll
  mfplat.dll mfreadwrite.dll ole32.dll oleaut32.dll rpcrt4.dll secur32.dll shell32.dll shlwapi.dll user32.dll winmm.dll ws2_32.dll "

declare -A checked
status=0
check() {
  local file=$1 folder name lower shipped imports
  folder=$(dirname "$file")
  imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
  echo "$(basename "$file") imports: $(printf '%s\n' "$imports" | sort -f | paste -sd ' ' -)"
  for name in $imports; do
    lower=${name,,}
    if [[ $system_dlls == *" $lower "* ]]; then continue; fi
    shipped=$(find "$folder" -maxdepth 1 -iname "$name" -print -quit)
    if [ -z "$shipped" ]; then
      echo "$(basename "$file") imports $name, which is neither beside it nor a DLL of Windows" >&2
      status=1
    elif [ -z "${checked[$lower]:-}" ]; then
      checked[$lower]=1
      check "$shipped"
    fi
  done
}
for file in "$@"; do
  name=$(basename "$file")
  checked[${name,,}]=1
done
for file in "$@"; do
  check "$file"
done
exit "$status"
