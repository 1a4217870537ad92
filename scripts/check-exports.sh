#!/usr/bin/env bash
# Fails unless the shared library's dynamic symbol table defines exactly
# VelvoMusicWrapper's members and its vtable and typeinfo, and the C
# interface's functions (velvo_*, C linkage): no other class of ours and no instantiation of the standard library (which would bind a
# host's own copies to ours). The linker's section markers are passed over.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
library=${1:?usage: check-exports.sh LIBRARY}

symbols=$(nm -D --defined-only "$library" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' | c++filt)
unexpected=$(printf '%s\n' "$symbols" | grep -v -E \
  '^$|^(_init|_fini|_edata|_end|__bss_start)$|^VelvoMusicWrapper::|^(vtable|typeinfo|typeinfo name) for VelvoMusicWrapper$|^velvo_[a-z_]+$' \
  || true)

if [ -n "$unexpected" ]; then
  echo "exported beyond VelvoMusicWrapper and the C interface:" >&2
  printf '%s\n' "$unexpected" >&2
  exit 1
fi
for required in 'VelvoMusicWrapper::Create()' 'VelvoMusicWrapper::Destroy(VelvoMusicWrapper*)' \
                'vtable for VelvoMusicWrapper' 'typeinfo for VelvoMusicWrapper' \
                'VelvoMusicWrapper::readMusicPcm(short*, int, long*)' \
                'VelvoMusicWrapper::setGatewayHttp2(bool)' velvo_set_gateway_multiplexing \
                velvo_music_create velvo_music_destroy velvo_code_text velvo_code_text_in \
                velvo_set_call_report_callback velvo_set_log_callback velvo_set_log_file \
                velvo_read_music_pcm velvo_set_pcm_callback; do
  if ! grep -q -F -x "$required" <<<"$symbols"; then
    echo "not exported: $required" >&2
    exit 1
  fi
done
echo "exports: VelvoMusicWrapper and the C interface ($(printf '%s\n' "$symbols" | grep -c .) symbols)"
