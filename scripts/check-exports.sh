#!/usr/bin/env bash
# Fails unless the only symbols of ours that the shared library exports
# belong to VelvoMusicWrapper. Symbols of the C++ runtime that the compiler
# emits with default visibility (std::, __gnu_cxx::, also when a template
# instantiation's name starts with its return type) and the linker's own
# markers are not ours and are passed over.
set -euo pipefail
library=${1:?usage: check-exports.sh LIBRARY}

symbols=$(nm -D --defined-only "$library" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }')
ours=$(printf '%s\n' "$symbols" | c++filt | grep -v -E \
  '^(_init|_fini|_edata|_end|__bss_start)$|^([^ (]+ )?(std::|__gnu_cxx::|typeinfo for std::|typeinfo name for std::|vtable for std::|VTT for std::|guard variable for std::)' \
  || true)
unexpected=$(printf '%s\n' "$ours" | grep -v -E '^$|VelvoMusicWrapper' || true)
wrapper=$(printf '%s\n' "$ours" | grep -c 'VelvoMusicWrapper::Create' || true)

if [ -n "$unexpected" ]; then
  echo "exported beyond VelvoMusicWrapper:" >&2
  printf '%s\n' "$unexpected" >&2
  exit 1
fi
if [ "$wrapper" -eq 0 ]; then
  echo "VelvoMusicWrapper::Create is not exported" >&2
  exit 1
fi
echo "exports: VelvoMusicWrapper only ($(printf '%s\n' "$ours" | grep -c .) symbols)"
