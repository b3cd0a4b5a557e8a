#!/usr/bin/env bash
# Two dovrenik-driver processes configured with one MCP port: the first serves, the second
# reports the port as taken and serves nothing, so no agent's request can reach the wrong
# process, not even after the first has gone. $1 is the build folder.
set -u
driver="$1/dovrenik-driver"
work=$(mktemp -d)
first_pid=""
second_pid=""
cleanup() {
    exec 3>&- 4>&- 2>/dev/null
    for pid in $first_pid $second_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=lib/reserve_port.sh
. "$(dirname "$0")/lib/reserve_port.sh"
reserve_port || exit 1
mkdir -p "$XDG_CONFIG_HOME/dovrenik" "$XDG_DATA_HOME/dovrenik"
printf '{"mcp_port":%d}' "$port" >"$XDG_CONFIG_HOME/dovrenik/settings.json"
(umask 077 && printf 'first-token' >"$XDG_DATA_HOME/dovrenik/mcp-token.txt")

mkfifo "$work/in"
"$driver" serve <"$work/in" >"$work/first.out" 2>"$work/first.err" &
first_pid=$!
exec 3>"$work/in"
# Up to two minutes for what each driver says about its server: a loaded machine is slow.
said() {  # FILE TEXT
    for _ in $(seq 1 1200); do
        grep -q "$2" "$1" && return 0
        sleep 0.1
    done
    return 1
}
said "$work/first.err" "サーバー起動"
grep -qx "\[MCP\] サーバー起動: http://127.0.0.1:$port/mcp" "$work/first.err" \
    || fail "the first driver did not serve: $(cat "$work/first.err")"

call() {  # ID: get_status with the first driver's token
    curl -s --max-time 10 -H 'Content-Type: application/json' \
        -d '{"jsonrpc":"2.0","method":"tools/call","params":{"name":"get_status"},"id":'"$1"'}' \
        "http://127.0.0.1:$port/mcp?token=first-token"
}
# The token is read at its first use; the second driver then gets another one, so a
# request that reached it would be refused.
answer=$(call 0)
jq -e '.result' <<<"$answer" >/dev/null || fail "first call: $answer"
(umask 077 && printf 'second-token' >"$XDG_DATA_HOME/dovrenik/mcp-token.txt")
# The second stays up (its input open) until it has said what became of its port.
mkfifo "$work/second.in"
# Without the first's input: the first ends when the test closes it.
"$driver" serve <"$work/second.in" >"$work/second.out" 2>"$work/second.err" 3>&- &
second_pid=$!
exec 4>"$work/second.in"
said "$work/second.err" "MCP"
# While both run, every request reaches the first.
for i in $(seq 1 20); do
    answer=$(call "$i")
    jq -e '.result' <<<"$answer" >/dev/null || fail "call $i: $answer"
done
# The first ends and frees the port; the second made its one try at start and leaves it
# unserved.
exec 3>&-
wait "$first_pid"
first_pid=""
kill -0 "$second_pid" 2>/dev/null || fail "the second driver ended with its input open"
curl -s --max-time 10 -o /dev/null -d '{}' "http://127.0.0.1:$port/mcp"
[ $? = 7 ] || fail "something serves the freed port"
exec 4>&-
wait "$second_pid"
second_pid=""
[ "$(grep -c '^\[MCP\]' "$work/second.err")" = 1 ] \
    && grep -qx "\[MCP\] ポート${port}のバインドに失敗しました: Address already in use" "$work/second.err" \
    || fail "the second driver's standard error: $(cat "$work/second.err")"
[ "$(grep -c '^EVENT mcp_port' "$work/second.out")" = 1 ] \
    || fail "not one port event: $(cat "$work/second.out")"
grep -q '^EVENT mcp_port_error "MCPサーバーのポート'"$port"'が使用中です。' "$work/second.out" \
    || fail "no mcp_port_error: $(cat "$work/second.out")"

[ $failures = 0 ] && echo "mcp port exclusive: all passed"
exit $((failures > 0))
