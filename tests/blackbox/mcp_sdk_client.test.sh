#!/usr/bin/env bash
# The official MCP TypeScript SDK client against the MCP server that dovrenik-driver
# serves: connect with the token in the URL, negotiate "2024-11-05", list the 18 tools and
# call them. Usage: mcp_sdk_client.test.sh BUILD_DIR
set -euo pipefail

build_dir=${1:?usage: $0 BUILD_DIR}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
client_dir=$source_dir/tests/mcp/sdk-client

if [[ ! -d $client_dir/node_modules/@modelcontextprotocol/sdk ]]; then
  echo "the SDK client is not installed: run npm ci in $client_dir" >&2
  exit 1
fi

work=$(mktemp -d /tmp/dovrenik-mcp-sdk-XXXXXX)
driver_pid=""
cleanup() {
  if [[ -n $driver_pid ]]; then
    kill "$driver_pid" 2>/dev/null || true
    wait "$driver_pid" 2>/dev/null || true
  fi
  exec 3>&- || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=lib/reserve_port.sh
. "$(dirname "$0")/lib/reserve_port.sh"
reserve_port || exit 1
token=$(cat /proc/sys/kernel/random/uuid)

mkdir -p "$work/config/dovrenik" "$work/data/dovrenik" "$work/home"
chmod 700 "$work/data/dovrenik"
printf '{\n  "mcp_port": %s\n}' "$port" > "$work/config/dovrenik/settings.json"
(umask 077 && printf '%s' "$token" > "$work/data/dovrenik/mcp-token.txt")

# The driver serves until its standard input ends; a FIFO held open here keeps it running.
mkfifo "$work/input"
exec 3<>"$work/input"
env -u DISPLAY XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" HOME="$work/home" \
  "$build_dir/dovrenik-driver" serve <"$work/input" >"$work/driver.out" 2>"$work/driver.err" &
driver_pid=$!

for _ in $(seq 1 100); do
  if grep -q "\[MCP\] サーバー起動: http://127.0.0.1:$port/mcp" "$work/driver.err" 2>/dev/null; then
    break
  fi
  if ! kill -0 "$driver_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
if ! grep -q "\[MCP\] サーバー起動" "$work/driver.err"; then
  echo "the driver did not start the MCP server; its standard error:" >&2
  cat "$work/driver.err" >&2
  exit 1
fi

MCP_URL="http://127.0.0.1:$port/mcp?token=$token" node "$client_dir/client.test.mjs"

# The token never appears in what the program prints.
if grep -qF "$token" "$work/driver.out" "$work/driver.err"; then
  echo "the token was printed" >&2
  exit 1
fi
echo "mcp_sdk_client: ok"
