#!/usr/bin/env bash
# The MCP token file is there as soon as the server serves, before any request and
# without the page asking for the token: the README sends agents to it. $1 is the build
# folder.
set -u
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/serve.sh
. "$(dirname "$0")/lib/serve.sh"
# shellcheck source=lib/reserve_port.sh
. "$(dirname "$0")/lib/reserve_port.sh"
trap 'serve_stop_if_running; rm -rf "$work"' EXIT
reserve_port || exit 1
mkdir -p "$XDG_CONFIG_HOME/dovrenik"
printf '{"mcp_port":%d}' "$port" >"$XDG_CONFIG_HOME/dovrenik/settings.json"
token_file="$XDG_DATA_HOME/dovrenik/mcp-token.txt"

serve_start
eventually grep -q "サーバー起動" "$serve_err" || fail "the server never served: $(cat "$serve_err")"
if [ -f "$token_file" ]; then
  [ "$(stat -c %a "$token_file")" = 600 ] || fail "token file mode $(stat -c %a "$token_file")"
  grep -qxE '[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}' "$token_file" ||
    fail "token file holds: $(cat "$token_file")"
  # The token in the file is the one the server admits.
  answer=$(curl -s --max-time 10 -H 'Content-Type: application/json' \
    -d '{"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_status"},"id":1}' \
    "http://127.0.0.1:$port/mcp?token=$(cat "$token_file")")
  jq -e '.result' <<<"$answer" >/dev/null || fail "a call with the file's token: $answer"
else
  fail "no token file once the server serves"
fi
serve_end
finish "1 passed, 0 failed"
