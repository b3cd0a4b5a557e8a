#!/usr/bin/env bash
# A Wayland session without an X display (headless sway, no XWayland, DISPLAY unset),
# driven through the test driver: the driver says at start that there is no X display;
# recording and playback, also through MCP, are refused with a text; a script's input
# statement ends its run naming itself, while its colour reads come from the outputs at
# their places on the desktop, as grim sees them; a compositor that stops answering ends
# a capture with a text, and a stop ends a run waiting on it. $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
driver="$1/dovrenik-driver"
work=$(mktemp -d)
# shellcheck source=lib/serve.sh
. "$here/lib/serve.sh"
# shellcheck source=lib/sway.sh
. "$here/lib/sway.sh"
trap 'serve_stop_if_running; sway_stop; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# shellcheck source=lib/require_tools.sh
. "$here/lib/require_tools.sh"
require_tools sway swaymsg grim setpriv
# One colour per output, the origin listed second.
sway_start 'output HEADLESS-1 mode 1024x768 position 800 0 bg #112233 solid_color
output HEADLESS-2 mode 800x600 position 0 0 bg #445566 solid_color' || {
    echo "headless sway did not start: $(cat "$work/sway.log")"
    exit 1
}
export WAYLAND_DISPLAY="$sway_socket"

# shellcheck source=lib/reserve_port.sh
. "$here/lib/reserve_port.sh"
reserve_port || exit 1
token=$(cat /proc/sys/kernel/random/uuid)
mkdir -p "$XDG_CONFIG_HOME/dovrenik" "$XDG_DATA_HOME/dovrenik"
chmod 700 "$XDG_DATA_HOME/dovrenik"
printf '{"mcp_port":%d}' "$port" >"$XDG_CONFIG_HOME/dovrenik/settings.json"
(umask 077 && printf '%s' "$token" >"$XDG_DATA_HOME/dovrenik/mcp-token.txt")

# check_platform_setup keeps its record: the same answer as without the compositor.
setup_here=$("$driver" call check_platform_setup)
setup_bare=$(env -u WAYLAND_DISPLAY "$driver" call check_platform_setup)
[ "$setup_here" = "$setup_bare" ] || fail "check_platform_setup: [$setup_here], without Wayland [$setup_bare]"

no_x_runs='X ディスプレイを開けません。記録と再生には X11 セッション (XWayland) が必要です'
no_x_statement='X ディスプレイを開けません。この文には X11 セッション (XWayland) が必要です'

# save NAME CONTENT -> prints the new script's id
save() {
    local line
    line=$("$driver" call save_script "$(jq -cn --arg n "$1" --arg c "$2" '{name:$n,content:$c}')") ||
        fail "save_script $1: $line"
    jq -r '.id' <<<"${line#OK }"
}
# A stored macro to play: an empty recording saved under a name.
macro_line=$("$driver" call stop_recording '{"name":"m"}')
macro_id=$(jq -r '.id' <<<"${macro_line#OK }")

# Colours in desktop coordinates: one point of each output and one on neither, each
# judged against grim's pictures of the outputs.
sway_grim HEADLESS-2 "$work/origin.png" && sway_grim HEADLESS-1 "$work/right.png" || fail "grim"
colour() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info:; }
reads_script=""
for point in "origin 5 5 $(colour "$work/origin.png" 5 5)" "right 1823 767 $(colour "$work/right.png" 1023 767)" \
    "nowhere 2000 10 0 0 0"; do
    read -r name x y r g b <<<"$point"
    reads_script+=$'GET_COLOR r g b '"$x $y"$'\nIF r == '"$r"$'\nIF g == '"$g"$'\nIF b == '"$b"
    reads_script+=$'\nPRINT '"$name"$' read\nENDIF\nENDIF\nENDIF\n'
done
reads=$(save "色" "$reads_script")
clicks=$(save "クリック" $'PRINT before\nCLICK\nPRINT after')
waits=$(save "待つ" $'WAIT_COLOR 1 1 1 2 3 600000\nPRINT after')

serve_start
wait_for 'EVENT x11_unavailable null' || fail "no notice of the missing X display: $(cat "$serve_out")"
for _ in $(seq 1 1200); do
    grep -q "\[MCP\] サーバー起動" "$serve_err" && break
    sleep 0.1
done

answer_of() {  # N -> the answer line of request N, once it came
    wait_for_prefix "#$1 " && grep -m1 "^#$1 " "$serve_out" | sed "s/^#$1 //"
}
wait_for_prefix() {
    for _ in $(seq 1 1200); do
        grep -q "^$1" "$serve_out" && return 0
        sleep 0.1
    done
    return 1
}
requests=0
request() { requests=$((requests + 1)); send "$1"; }

request 'start_recording {}'
[ "$(answer_of $requests)" = "ERR \"$no_x_runs\"" ] || fail "start_recording: $(answer_of $requests)"
request 'is_recording {}'
[ "$(answer_of $requests)" = "OK false" ] || fail "is_recording: $(answer_of $requests)"
request "start_playback {\"id\":\"$macro_id\",\"speed\":1,\"loopCount\":1}"
[ "$(answer_of $requests)" = "ERR \"$no_x_runs\"" ] || fail "start_playback: $(answer_of $requests)"
request 'is_playing {}'
[ "$(answer_of $requests)" = "OK false" ] || fail "is_playing: $(answer_of $requests)"

url="http://127.0.0.1:$port/mcp?token=$token"
call_tool() {  # NAME ARGUMENTS_JSON -> the tool's text, or "ERROR: " and the message
    local answer
    answer=$(curl -sS --max-time 60 -H 'Content-Type: application/json' --data \
        "$(jq -cn --arg n "$1" --argjson a "$2" '{jsonrpc:"2.0",id:1,method:"tools/call",params:{name:$n,arguments:$a}}')" \
        "$url")
    jq -r '.result.content[0].text // (.error.message | select(.) | "ERROR: " + .) // .' <<<"$answer"
}
text=$(call_tool run_macro "{\"name_or_id\":\"$macro_id\"}")
case "$text" in *"$no_x_runs"*) ;; *) fail "MCP run_macro: $text" ;; esac

# The colours of both outputs; (2000, 10) lies on no output, and beyond the first one's edge:
# a 0-wide capture, read as 0s.
request "run_script {\"id\":\"$reads\",\"speed\":1,\"loopCount\":1}"
wait_for 'EVENT script_stopped "色"' || fail "the colour script did not end: $(cat "$serve_out")"
for name in origin right nowhere; do
    [ "$(printed "EVENT script_print \"$name read\"")" = 1 ] ||
        fail "GET_COLOR $name: $(grep script_print "$serve_out")"
done

# An input statement ends the run, naming itself.
request "run_script {\"id\":\"$clicks\",\"speed\":1,\"loopCount\":1}"
wait_for 'EVENT script_stopped "クリック"' || fail "the click script did not end"
[ "$(printed "EVENT script_print \"[ERROR] CLICK: $no_x_statement\"")" = 1 ] ||
    fail "CLICK's error: $(grep script_print "$serve_out")"
[ "$(printed 'EVENT script_print "after"')" = 0 ] || fail "the run went on after CLICK"

# A compositor that stops answering: a capture ends with a text, and a stop ends a run
# whose capture waits on it.
kill -STOP "$sway_pid"
text=$(call_tool capture_screen '{}')
case "$text" in *"コンポジターからの応答がありません"*) ;; *) fail "MCP capture_screen of a stopped compositor: ${text:0:200}" ;; esac
request "run_script {\"id\":\"$waits\",\"speed\":1,\"loopCount\":1}"
wait_for 'EVENT script_progress {"step":0,"total":2}' || fail "the waiting script did not start"
request 'stop_script {}'
wait_for 'EVENT script_stopped "待つ"' || fail "the stop did not end the run while the compositor was stopped"
kill -CONT "$sway_pid"
[ "$(printed 'EVENT script_print "after"')" = 0 ] || fail "the stopped run went on"

serve_end
if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "a session without X refuses what it cannot do and captures every output"
