#!/usr/bin/env bash
# The whole job on this machine, without credentials for the remote
# service: installs what is missing, builds the library and its two tools,
# starts velvo-gateway (the local sandbox of the gateway and the music
# service) on a free port with a demo key pair, and runs velvo-music
# through config, search, inspire, view, download, path, cache list and
# play. The music cache lives in a temporary folder that goes at the end;
# the two programs stay in build/demo, and the last lines say where. Only
# the demo's packages are installed (scripts/install-deps.sh demo).
#
# Audio goes to VELVO_AUDIO_SINK when it is set; otherwise to the machine's
# audio output when GStreamer can open one, else to a fake sink that keeps
# real time. Nothing is left running, whatever step fails.
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
cd "$(dirname "$0")/.."

build=build/demo
scripts/install-deps.sh demo
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELVO_BUILD_TESTS=OFF \
  -DVELVO_BUILD_TOOLS=ON -DVELVO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target velvo-music velvo-gateway >/dev/null
gateway_bin=$build/tools/velvo-gateway/velvo-gateway
music_bin=$build/tools/velvo-music/velvo-music

work=$(mktemp -d)
gateway_pid=
cleanup() {
  if [ -n "$gateway_pid" ]; then
    kill "$gateway_pid" 2>/dev/null || true
    wait "$gateway_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A demo key pair that only the sandbox knows; a host uses its own.
export VELVO_ACCESS_KEY_ID=DE30000000000000000000000000D001
export VELVO_SECRET_ACCESS_KEY=DE30000000000000000000000000D5EC
export VELVO_GATEWAY_SERVICE=velvodemo001
export VELVO_GATEWAY_REGION=cn-north-1
unset VELVO_GATEWAY_CONFIG

# The track files come at 64 KiB/s, so the download's progress shows.
"$gateway_bin" --port 0 --media-rate 64 >"$work/gateway.out" 2>"$work/gateway.err" &
gateway_pid=$!
port=$(scripts/gateway-port.sh "$work/gateway.out" "$work/gateway.err" "$gateway_pid")
sed -n 2p "$work/gateway.out"
export VELVO_GATEWAY_URL=http://127.0.0.1:$port

if [ -z "${VELVO_AUDIO_SINK:-}" ]; then
  if timeout 5 gst-launch-1.0 -q audiotestsrc num-buffers=5 ! autoaudiosink >/dev/null 2>&1; then
    export VELVO_AUDIO_SINK=autoaudiosink
    echo "audio: the machine's audio output"
  else
    export VELVO_AUDIO_SINK="fakesink sync=true"
    echo "audio: no output found; a fake sink keeps real time"
  fi
fi

music() {
  printf '\n$ velvo-music %s\n' "$*"
  "$music_bin" --work-dir "$work/cache" "$@"
}

music config
music search --perpage 6
music search rain
music inspire
music view 101
music download 1001 --format wav
music path 1001 --format wav
music cache list
music play 1001 --format wav --seconds 3

kill "$gateway_pid"
wait "$gateway_pid" || true
gateway_pid=
printf '\ndemo: done\n'
printf 'The two programs stay built:\n  %s\n  %s\n' "$PWD/$music_bin" "$PWD/$gateway_bin"
printf 'Try next (docs/velvo-gateway.md runs them together):\n  %s --help\n' \
  "$PWD/$music_bin"
