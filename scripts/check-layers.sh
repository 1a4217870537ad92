#!/usr/bin/env bash
# Checks the floors of src/: a room includes only its own headers and those
# of rooms on lower floors. Prints every include that breaks the rule.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A floor=(
  [platform]=1 [host]=1
  [signer]=2 [http]=2 [player]=2 [cache]=2
  [gateway]=3
  [service]=4
  [api]=5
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

[ "$status" -eq 0 ] && echo "layers: ok"
exit "$status"
