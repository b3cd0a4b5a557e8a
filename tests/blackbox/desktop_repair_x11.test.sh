#!/usr/bin/env bash
# A driver killed (SIGKILL) while TYPE has spare keys bound, and while a playback holds
# Shift+A, under a private X server: the keymap stays changed and the keys stay down
# until the next start of the driver, which gives the keys back and lets go of them with
# one line on standard error, however many owners of input the killed driver had; a
# driver killed with nothing held gets no line; a start beside a live instance
# leaves what that one holds.
# $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DOVRENIK_REPAIR_X11_TEST_INNER:-}" ]; then
    # shellcheck source=lib/require_tools.sh
    . "$here/lib/require_tools.sh"
    require_tools Xvfb xmodmap
    # With its window manager the server keeps a client, so it never resets its keymap
    # when the driver goes.
    DOVRENIK_REPAIR_X11_TEST_INNER=1 exec "$here/../platform/x11/run-with-x" bash "$0" "$1"
fi

driver="$1/dovrenik-driver"
work=$(mktemp -d)
serving=""
cleanup() {
    for pid in $serving; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/dovrenik/macros" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The keycodes down on the server now.
keys_down() {
    python3 - <<'PY'
import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
display = ctypes.c_void_p(x.XOpenDisplay(None))
keys = ctypes.create_string_buffer(32)
x.XQueryKeymap(display, keys)
print(" ".join(str(k) for k in range(256) if keys.raw[k // 8] >> (k % 8) & 1))
x.XCloseDisplay(display)
PY
}
until_true() {  # COMMAND...: until it succeeds, or the driver it watches has gone
    for _ in $(seq 1 600); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}
serve() {  # NAME: a driver serving commands from $work/NAME.in
    mkfifo "$work/$1.in"
    "$driver" serve <"$work/$1.in" >"$work/$1.out" 2>"$work/$1.err" &
    serving="$serving $!"
    eval "${1}_pid=$!"
    eval "exec {${1}_fd}>\"$work/$1.in\""
}
keymap_changed() { [ "$(xmodmap -pke)" != "$before" ]; }
held() {  # Shift_L (50) and a (38), both down
    local down=" $(keys_down) "
    case "$down" in *" 50 "*) ;; *) return 1 ;; esac
    case "$down" in *" 38 "*) return 0 ;; esac
    return 1
}

before=$(xmodmap -pke)
xmodmap -pke >"$work/keymap.before"

# TYPE of more characters than there are spare keys, killed while keys are bound.
script=$(jq -cn --arg t "TYPE $(printf '日本語のテキストを打ちます。%.0s' $(seq 1 40))" '{name:"長い入力", content:$t}')
line=$("$driver" call save_script "$script" 2>/dev/null)
script_id=$(sed 's/^OK //' <<<"$line" | jq -r '.id // empty')
[ -n "$script_id" ] || fail "save_script: $line"
serve typing
echo "run_script {\"id\":\"$script_id\",\"speed\":1,\"loopCount\":1}" >&"$typing_fd"
until_true keymap_changed || fail "TYPE never bound a key"
kill -9 "$typing_pid"
wait "$typing_pid" 2>/dev/null
keymap_changed || fail "the keymap was given back before any repair: nothing was tested"
"$driver" call get_settings >/dev/null 2>"$work/start.err"
xmodmap -pke >"$work/keymap.after"
cmp -s "$work/keymap.before" "$work/keymap.after" ||
    fail "the keymap after the start differs: $(diff "$work/keymap.before" "$work/keymap.after" | head -5)"
grep -q "^\[input\] 終了したプロセス $typing_pid が残したキーの割り当て [1-9][0-9]* 件を戻し" "$work/start.err" ||
    fail "no repair line: $(cat "$work/start.err")"
one_line() {  # the start's standard error holds one repair line
    [ "$(grep -c '^\[input\]' "$work/start.err")" = 1 ] || fail "not one repair line: $(cat "$work/start.err")"
}
one_line

# A playback holding Shift+A (a long wait after both went down).
macro_id=aaaaaaaa-0000-4000-8000-0000000000b1
printf '%s' '{"version":1,"id":"'$macro_id'","name":"押したまま","description":"","created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z","events":[{"type":"key_down","delay":0,"vk":16},{"type":"key_down","delay":0,"vk":65},{"type":"wait","delay":600000},{"type":"key_up","delay":0,"vk":65},{"type":"key_up","delay":0,"vk":16}],"folder":null,"coord_origin":null}' \
    >"$XDG_CONFIG_HOME/dovrenik/macros/$macro_id.json"
"$driver" call list_macros >/dev/null 2>&1
play="start_playback {\"id\":\"$macro_id\",\"speed\":1,\"loopCount\":1}"
serve first
echo "$play" >&"$first_fd"
until_true held || fail "the playback never held Shift+A: $(keys_down)"
kill -9 "$first_pid"
wait "$first_pid" 2>/dev/null
held || fail "Shift+A went up before any repair: nothing was tested"

"$driver" call get_settings >/dev/null 2>"$work/start.err"
held && fail "Shift+A still held after the start: $(keys_down)"
grep -q "^\[input\] 終了したプロセス $first_pid .*離しました" "$work/start.err" ||
    fail "no release line: $(cat "$work/start.err")"
one_line

# A start beside a live instance leaves what that one holds, until it is killed too.
serve second
echo "$play" >&"$second_fd"
until_true held || fail "the second playback never held Shift+A"
"$driver" call get_settings >/dev/null 2>"$work/start.err"
held || fail "a start let go of what a live instance holds"
grep -q '^\[input\]' "$work/start.err" && fail "a live instance was repaired: $(cat "$work/start.err")"
kill -9 "$second_pid"
wait "$second_pid" 2>/dev/null
"$driver" call get_settings >/dev/null 2>"$work/start.err"
held && fail "Shift+A still held after the second start: $(keys_down)"
one_line

# A playback that has let go of what it pressed, killed during its wait: its record says
# nothing is held, so the next start removes it without a line.
macro_short=aaaaaaaa-0000-4000-8000-0000000000b2
printf '%s' '{"version":1,"id":"'$macro_short'","name":"離す","description":"","created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z","events":[{"type":"key_down","delay":0,"vk":16},{"type":"key_up","delay":0,"vk":16},{"type":"wait","delay":600000}],"folder":null,"coord_origin":null}' \
    >"$XDG_CONFIG_HOME/dovrenik/macros/$macro_short.json"
"$driver" call list_macros >/dev/null 2>&1
serve idle
echo "start_playback {\"id\":\"$macro_short\",\"speed\":1,\"loopCount\":1}" >&"$idle_fd"
until_true grep -q '^EVENT playback_progress {"step_index":1,' "$work/idle.out" ||
    fail "the playback never let go of Shift: $(cat "$work/idle.out")"
[ -n "$(ls "$XDG_RUNTIME_DIR/dovrenik-input")" ] || fail "the idle driver left no record: nothing was tested"
kill -9 "$idle_pid"
wait "$idle_pid" 2>/dev/null
"$driver" call get_settings >/dev/null 2>"$work/start.err"
grep -q '^\[input\]' "$work/start.err" && fail "a repair line for nothing: $(cat "$work/start.err")"
[ -z "$(ls "$XDG_RUNTIME_DIR/dovrenik-input")" ] || fail "records left: $(ls "$XDG_RUNTIME_DIR/dovrenik-input")"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "a start after a kill gives the keys back and lets go of them"
