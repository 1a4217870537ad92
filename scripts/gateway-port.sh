#!/usr/bin/env bash
# Waits up to a minute for velvo-gateway, started in the background with its
# standard output in OUT and its errors in ERR, to print the port it
# listens on (its first line), and prints that port. Fails, showing ERR,
# when the gateway ends first or prints no port in time.
#   gateway-port.sh OUT ERR PID
set -euo pipefail
case "${1:-}" in
  -h | --help) sed -n '2,/^set -[euo]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
out=${1:?usage: gateway-port.sh OUT ERR PID}
err=${2:?usage: gateway-port.sh OUT ERR PID}
pid=${3:?usage: gateway-port.sh OUT ERR PID}

port=
for _ in $(seq 600); do
  port=$(head -n 1 "$out" 2>/dev/null || true)
  if [ -n "$port" ] || ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! [[ "$port" =~ ^[0-9]+$ ]]; then
  echo "velvo-gateway did not start:" >&2
  cat "$err" >&2
  exit 1
fi
echo "$port"
