#!/usr/bin/env bash
# An AI agent's runs through the MCP server under a private X server: a stored macro is
# played, watched and stopped, a script moves the real pointer while it is seen running,
# and a screen capture is a PNG of the whole screen. $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DOVRENIK_MCP_X11_TEST_INNER:-}" ]; then
    # shellcheck source=lib/require_tools.sh
    . "$here/lib/require_tools.sh"
    require_tools Xvfb xdotool
    DOVRENIK_MCP_X11_TEST_INNER=1 DOVRENIK_NO_WM=1 exec "$here/../platform/x11/run-with-x" bash "$0" "$1"
fi

driver="$1/dovrenik-driver"
work=$(mktemp -d)
driver_pid=""
cleanup() {
    exec 3>&- 2>/dev/null
    if [ -n "$driver_pid" ]; then
        kill "$driver_pid" 2>/dev/null
        wait "$driver_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=lib/reserve_port.sh
. "$(dirname "$0")/lib/reserve_port.sh"
# shellcheck source=lib/run_end.sh
. "$(dirname "$0")/lib/run_end.sh"
reserve_port || exit 1
token=$(cat /proc/sys/kernel/random/uuid)
mkdir -p "$XDG_CONFIG_HOME/dovrenik/macros" "$XDG_DATA_HOME/dovrenik"
chmod 700 "$XDG_DATA_HOME/dovrenik"
printf '{"mcp_port":%d}' "$port" >"$XDG_CONFIG_HOME/dovrenik/settings.json"
(umask 077 && printf '%s' "$token" >"$XDG_DATA_HOME/dovrenik/mcp-token.txt")

# A macro that reaches (400,400) at once, then waits ten minutes before its last move: a
# stop in that pause must keep the pointer from ever reaching (900,900). The pause is long
# so that no loaded machine can reach its end before the test has stopped it.
macro_id=aaaaaaaa-0000-4000-8000-0000000000a1
printf '%s' '{"version":1,"id":"'$macro_id'","name":"遅いマクロ","description":"","created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z","events":[{"type":"mouse_move","delay":0,"x":300,"y":300},{"type":"wait","delay":100},{"type":"mouse_move","delay":50,"x":400,"y":400},{"type":"wait","delay":600000},{"type":"mouse_move","delay":0,"x":900,"y":900}],"folder":"","coord_origin":null}' \
    >"$XDG_CONFIG_HOME/dovrenik/macros/$macro_id.json"
line=$(env -u DISPLAY "$driver" call rename_macro "{\"id\":\"$macro_id\",\"name\":\"遅いマクロ\"}")
case "$line" in "OK "*) ;; *) fail "seeding the macro: $line" ;; esac

mkfifo "$work/in"
"$driver" serve <"$work/in" >"$work/out" 2>"$work/err" &
driver_pid=$!
exec 3>"$work/in"

for _ in $(seq 1 1200); do
    grep -q "\[MCP\] サーバー起動: http://127.0.0.1:$port/mcp" "$work/err" && break
    kill -0 "$driver_pid" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q "\[MCP\] サーバー起動" "$work/err"; then
    echo "the MCP server did not start:"
    cat "$work/err"
    exit 1
fi

url="http://127.0.0.1:$port/mcp?token=$token"
rpc() {  # METHOD PARAMS_JSON -> the JSON-RPC answer
    curl -sS --max-time 40 -H 'Content-Type: application/json' \
        --data "$(jq -cn --arg m "$1" --argjson p "$2" '{jsonrpc:"2.0",id:1,method:$m,params:$p}')" \
        "$url"
}
# NAME ARGUMENTS_JSON -> the tool's text, "ERROR: " and the message of a failure, or the
# whole answer when it is neither
call_tool() {
    local answer
    answer=$(rpc tools/call "$(jq -cn --arg n "$1" --argjson a "$2" '{name:$n,arguments:$a}')")
    jq -r '.result.content[0].text // (.error.message | select(.) | "ERROR: " + .) // .' <<<"$answer"
}
# After a stop the run may end before the wait looks: either answer is right then.
expect_ended() {  # WHAT
    local text
    text=$(call_tool wait_for_completion '{"timeout_ms":30000}')
    case "$text" in
        "実行完了（経過: "*"ms）" | "実行中のスクリプト・マクロはありません（アイドル状態）") ;;
        *) fail "wait_for_completion $1: $text" ;;
    esac
}
pointer() { xdotool getmouselocation | sed -E 's/^x:([0-9]+) y:([0-9]+).*/\1 \2/'; }
wait_pointer() {  # "X Y": up to two minutes, for a loaded machine
    for _ in $(seq 1 1200); do
        [ "$(pointer)" = "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

answer=$(rpc initialize '{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"test","version":"1"}}')
[ "$(jq -r .result.protocolVersion <<<"$answer")" = "2024-11-05" ] || fail "initialize: $answer"

xdotool mousemove 10 10

# The macro: started, seen playing, stopped in its long pause, ended.
text=$(call_tool run_macro "{\"name_or_id\":\"$macro_id\"}")
[ "$text" = 'マクロ "遅いマクロ" の再生を開始しました。' ] || fail "run_macro: $text"
wait_pointer "400 400" || fail "the macro did not move the pointer to 400 400: $(pointer)"
text=$(call_tool get_status '{}')
[ "$text" = $'状態: playing_macro\n- 記録中: いいえ\n- マクロ再生中: はい\n- スクリプト実行中: いいえ' ] ||
    fail "get_status while the macro plays: $text"
text=$(call_tool run_script '{"name_or_id":"anything"}')
case "$text" in "ERROR: スクリプト/マクロが既に実行中です。"*) ;; *) fail "run_script while the macro plays: $text" ;; esac
text=$(call_tool stop_playback '{}')
[ "$text" = "実行を停止しました。" ] || fail "stop_playback: $text"
expect_ended "after the macro's stop"
text=$(call_tool get_status '{}')
case "$text" in "状態: idle"*) ;; *) fail "get_status after the stop: $text" ;; esac
# The playback has ended (it said so), so no move of it can come any more.
seen() {  # LINE: printed by the driver, up to two minutes
    for _ in $(seq 1 1200); do
        grep -qxF "$1" "$work/out" && return 0
        sleep 0.1
    done
    return 1
}
seen 'EVENT playback_stopped "遅いマクロ"' || fail "no playback_stopped event"
[ "$(ended_as "$work/out" 'EVENT playback_stopped "遅いマクロ"')" = "macro stopped" ] ||
    fail "the stopped macro's end: $(grep '^EVENT run_ended' "$work/out")"
[ "$(pointer)" = "400 400" ] || fail "the stopped macro still moved the pointer: $(pointer)"

# A script that runs to its end: it moves the real pointer and ends.
text=$(call_tool create_script "$(jq -cn '{name:"移動", content:"MOUSE_MOVE 100 100\nWAIT 200\nMOUSE_MOVE 200 200"}')")
case "$text" in 'スクリプト "移動" を作成しました (ID: '*')') ;; *) fail "create_script: $text" ;; esac
text=$(call_tool run_script '{"name_or_id":"移動"}')
[ "$text" = 'スクリプト "移動" の実行を開始しました。完了後はget_execution_logで結果を確認できます。' ] ||
    fail "run_script: $text"
# So short that it may be over before the wait looks: either answer is right then.
expect_ended "of the script"
seen 'EVENT script_stopped "移動"' || fail "no script_stopped event"
[ "$(pointer)" = "200 200" ] || fail "after the script the pointer is at $(pointer), not 200 200"
[ "$(ended_as "$work/out" 'EVENT script_stopped "移動"')" = "script ok" ] ||
    fail "the finished script's end: $(grep '^EVENT run_ended' "$work/out")"

# A script that a failing statement ends: the wait's answer stays what it is, the end says
# it failed, after the "[ERROR]" line.
call_tool create_script "$(jq -cn '{name:"boom", content:"WAIT 200\nERROR boom happened"}')" >/dev/null
call_tool run_script '{"name_or_id":"boom"}' >/dev/null
expect_ended "of the failing script"
seen 'EVENT script_stopped "boom"' || fail "no script_stopped event of the failing script"
grep -qxF 'EVENT script_print "[ERROR] boom happened"' "$work/out" || fail "no [ERROR] line"
[ "$(ended_as "$work/out" 'EVENT script_stopped "boom"')" = "script error" ] ||
    fail "the failing script's end: $(grep '^EVENT run_ended' "$work/out")"

# A script seen running, refusing a macro meanwhile, and stopped by stop_playback in its
# ten-minute wait, before its last move.
xdotool mousemove 10 10
text=$(call_tool create_script "$(jq -cn '{name:"待つ移動", content:"MOUSE_MOVE 100 100\nWAIT 600000\nMOUSE_MOVE 200 200"}')")
case "$text" in 'スクリプト "待つ移動" を作成しました (ID: '*')') ;; *) fail "create_script: $text" ;; esac
call_tool run_script '{"name_or_id":"待つ移動"}' >/dev/null
wait_pointer "100 100" || fail "the waiting script did not move the pointer: $(pointer)"
text=$(call_tool get_status '{}')
[ "$text" = $'状態: running_script\n- 記録中: いいえ\n- マクロ再生中: いいえ\n- スクリプト実行中: はい' ] ||
    fail "get_status while the script runs: $text"
text=$(call_tool run_macro "{\"name_or_id\":\"$macro_id\"}")
case "$text" in "ERROR: スクリプト/マクロが既に実行中です。"*) ;; *) fail "run_macro while the script runs: $text" ;; esac
text=$(call_tool stop_playback '{}')
[ "$text" = "実行を停止しました。" ] || fail "stop_playback of the script: $text"
expect_ended "after the script's stop"
seen 'EVENT script_stopped "待つ移動"' || fail "no script_stopped event of the stopped script"
[ "$(ended_as "$work/out" 'EVENT script_stopped "待つ移動"')" = "script stopped" ] ||
    fail "the stopped script's end: $(grep '^EVENT run_ended' "$work/out")"
[ "$(pointer)" = "100 100" ] || fail "the stopped script still moved the pointer: $(pointer)"

# The screen capture: one PNG image item of the whole 1920x1080 screen.
rpc tools/call '{"name":"capture_screen","arguments":{}}' >"$work/capture.json"
[ "$(jq -r '.result.content[0].type + " " + .result.content[0].mimeType' "$work/capture.json")" = "image image/png" ] ||
    fail "capture_screen item: $(head -c 300 "$work/capture.json")"
jq -r '.result.content[0].data' "$work/capture.json" | base64 -d >"$work/capture.png" 2>/dev/null ||
    fail "capture_screen data is not Base64"
size=$(python3 - "$work/capture.png" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    print("not a PNG")
else:
    print("%dx%d" % struct.unpack(">II", data[16:24]))
PY
)
[ "$size" = "1920x1080" ] || fail "capture_screen size: $size"

if grep -qF "$token" "$work/out" "$work/err"; then fail "the token was printed"; fi

# End of input: the driver answers what is open and exits by itself.
exec 3>&-
for _ in $(seq 1 1200); do
    kill -0 "$driver_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$driver_pid" 2>/dev/null; then
    fail "the driver did not exit at the end of its input"
else
    wait "$driver_pid"
    status=$?
    driver_pid=""
    [ $status = 0 ] || fail "driver exit $status"
fi

if [ $failures -ne 0 ]; then
    echo "--- output"; cat "$work/out"; echo "--- errors"; cat "$work/err"
    echo "$failures failure(s)"
    exit 1
fi
echo "mcp runs under X: all passed"
