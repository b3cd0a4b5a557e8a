#!/usr/bin/env bash
# The MCP token file is left alone while the server starts and while only the open methods
# are asked; the first request that needs the token makes it, at mode 0600, and the token
# in the file is the one the server admits from then on. $1 is the build folder.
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
post() {  # BODY [TOKEN]: the server's answer
  curl -s --max-time 10 -H 'Content-Type: application/json' -d "$1" \
    "http://127.0.0.1:$port/mcp?token=${2:-}"
}

serve_start
eventually grep -q "サーバー起動" "$serve_err" || fail "the server never served: $(cat "$serve_err")"
[ -e "$token_file" ] && fail "the token file was written at the start"
answer=$(post '{"jsonrpc":"2.0","method":"ping","id":1}')
jq -e '.result' <<<"$answer" >/dev/null || fail "ping: $answer"
[ -e "$token_file" ] && fail "the token file was written for a method that needs no token"

# A call without the right token needs it: it is made then, and this call is refused.
answer=$(post '{"jsonrpc":"2.0","method":"tools/list","id":2}' wrong)
jq -e '.error.code == -32001' <<<"$answer" >/dev/null || fail "a wrong token: $answer"
if [ -f "$token_file" ]; then
  [ "$(stat -c %a "$token_file")" = 600 ] || fail "token file mode $(stat -c %a "$token_file")"
  grep -qxE '[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}' "$token_file" ||
    fail "token file holds: $(cat "$token_file")"
  answer=$(post '{"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_status"},"id":3}' \
    "$(cat "$token_file")")
  jq -e '.result' <<<"$answer" >/dev/null || fail "a call with the file's token: $answer"
else
  fail "no token file after the first request that needs the token"
fi
serve_end
finish "1 passed, 0 failed"
