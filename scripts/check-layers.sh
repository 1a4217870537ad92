#!/usr/bin/env bash
# Checks the floors of the house. include/velvomusic/, the public surface,
# includes only its own headers and the standard library (<stddef.h> and
# <stdint.h> for the C interface, and <windows.h> for HWND); every room of
# src/ may include it. A room of src/ includes only its own headers and those
# of rooms on lower floors. The ground floor, base, is built into both the
# library and the host utility library, so it includes only itself and the
# standard library. Prints every include that breaks a rule.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."

declare -A floor=(
  [base]=0
  [platform]=1 [host]=1
  [signer]=2 [http]=2 [player]=2 [cache]=2 [audio]=2
  [gateway]=3
  [service]=4
  [api]=5
  [capi]=6
)

status=0
while IFS= read -r file; do
  room=${file#src/}
  room=${room%%/*}
  [ -n "${floor[$room]:-}" ] || { echo "$file: room '$room' has no floor" >&2; status=1; continue; }
  # Includes written from the source root ("room/...") and relative ones
  # that climb out of the room ("../room/...").
  while IFS= read -r target; do
    [ "$target" = "$room" ] && continue
    [ -n "${floor[$target]:-}" ] || continue
    if [ "${floor[$target]}" -ge "${floor[$room]}" ]; then
      echo "$file includes $target/ (floor ${floor[$target]}) from $room/ (floor ${floor[$room]})" >&2
      status=1
    fi
  done < <(sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]+"(\.\./)*([a-z]+)/.*"@\2@p' "$file")
done < <(git ls-files 'src/*.h' 'src/*.cpp')

# base: quoted includes of its own headers only, angle ones of the standard
# library only (no extension), so neither the public headers nor a system
# or third-party header reaches the ground floor.
while IFS= read -r file; do
  while IFS= read -r target; do
    case "$target" in
      base/*) continue ;;
    esac
    echo "$file includes \"$target\", which is not in base/" >&2
    status=1
  done < <(sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*@\1@p' "$file")
  while IFS= read -r target; do
    case "$target" in
      *.* | */*) ;;
      *) continue ;;
    esac
    echo "$file includes <$target>, which is not a standard header" >&2
    status=1
  done < <(sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]+<([^>]+)>.*@\1@p' "$file")
done < <(git ls-files 'src/base/*.h' 'src/base/*.cpp')

while IFS= read -r file; do
  dir=$(dirname "$file")
  while IFS= read -r target; do
    resolved=$(realpath -m "$dir/$target")
    case "$resolved" in
      "$PWD/include/velvomusic/"*) [ -f "$resolved" ] && continue ;;
    esac
    echo "$file includes \"$target\", which is not a public header" >&2
    status=1
  done < <(sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]+"([^"]+)".*@\1@p' "$file")
  # Standard C++ headers have no extension; the C interface uses two of
  # C's; <windows.h> declares HWND.
  while IFS= read -r target; do
    case "$target" in
      windows.h | stddef.h | stdint.h) continue ;;
      *.*) ;;
      *) continue ;;
    esac
    echo "$file includes <$target>, which is neither public nor standard" >&2
    status=1
  done < <(sed -n -E 's@^[[:space:]]*#[[:space:]]*include[[:space:]]+<([^>]+)>.*@\1@p' "$file")
done < <(git ls-files 'include/*.h' 'include/*.hpp' 'include/*.inc')

[ "$status" -eq 0 ] && echo "layers: ok"
exit "$status"
