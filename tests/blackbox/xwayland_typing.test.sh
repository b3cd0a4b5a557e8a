#!/usr/bin/env bash
# TYPE under XWayland beside a headless sway, through the test driver, judged by what the
# dialogs print and by the X server's keymap (`xmodmap -pke`):
#   - characters the keymap lacks arrive in an X window as under a plain X server, and the
#     keymap is the one before once the driver has ended;
#   - with a Wayland window focused after an X window had the focus, no X window holds
#     the focus: TYPE and KEY end the run with an error saying so, and the X window that
#     had the focus before gets nothing either.
# $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
driver="$1/dovrenik-driver"
work=$(mktemp -d)
# shellcheck source=lib/serve.sh
. "$here/lib/serve.sh"
# shellcheck source=lib/sway.sh
. "$here/lib/sway.sh"
dialogs=""
cleanup() {
    serve_stop_if_running
    for pid in $dialogs; do kill "$pid" 2>/dev/null; done
    sway_stop
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

sway_xwayland=1
sway_start 'output HEADLESS-1 mode 1024x768 position 0 0
output HEADLESS-2 mode 800x600 position 1024 0' || {
    echo "headless sway with XWayland did not start: $(cat "$work/sway.log")"
    exit 1
}
export DISPLAY="$sway_x_display"
# The runtime folder is sway's (nobody's): the driver's records go to one of its own.
wayland_socket="$sway_socket"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# focused TITLE: until sway says the window titled TITLE has the focus
focused() {
    for _ in $(seq 1 1200); do
        [ "$(SWAYSOCK="$sway_ipc" swaymsg -t get_tree |
            jq -r '.. | objects | select(.focused == true) | .name')" = "$1" ] && return 0
        sleep 0.05
    done
    fail "$1 never took the focus"
    return 1
}
# dialog TITLE BACKEND: an entry dialog as an X (x11) or Wayland (wayland) client that
# prints its text to $work/TITLE.out when it closes
dialog() {
    GDK_BACKEND="$2" WAYLAND_DISPLAY="$wayland_socket" XDG_RUNTIME_DIR="$sway_runtime" \
        zenity --entry --title "$1" >"$work/$1.out" 2>/dev/null &
    dialogs="$dialogs $!"
    eval "${1}_pid=$!"
    focused "$1"
}
ended() {  # TITLE: until its dialog has exited
    local pid
    eval "pid=\$${1}_pid"
    for _ in $(seq 1 1200); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.05
    done
    fail "the dialog $1 did not close"
}
save() {  # NAME CONTENT -> the new script's id
    local line
    line=$("$driver" call save_script "$(jq -cn --arg n "$1" --arg c "$2" '{name:$n,content:$c}')")
    jq -r '.id' <<<"${line#OK }"
}

text="ö é € 日本 — Grüße"
typing=$(save "入力" "TYPE $text
KEY ENTER")
typed_blind=$(save "届かない" $'TYPE abc\nPRINT after')
key_blind=$(save "キー" $'KEY ENTER\nPRINT after')
xmodmap -pke >"$work/keymap.before"

serve_start

# Into an X window.
dialog xentry x11
send "run_script {\"id\":\"$typing\",\"speed\":1,\"loopCount\":1}"
wait_for 'EVENT script_stopped "入力"' || fail "the typing run did not end: $(cat "$serve_err")"
grep -F '[ERROR]' "$serve_out" && fail "typing under XWayland failed"
ended xentry
[ "$(cat "$work/xentry.out")" = "$text" ] || fail "the X dialog got [$(cat "$work/xentry.out")]"

# Into a Wayland window, which takes the focus from an X window.
dialog xbefore x11
dialog wlentry wayland
nowhere="キーボードのフォーカスを持つ X のウィンドウがないため、キー入力はどこにも届きません (Wayland のウィンドウには届きません)"
for run in "$typed_blind 届かない TYPE" "$key_blind キー KEY"; do
    read -r id name keyword <<<"$run"
    send "run_script {\"id\":\"$id\",\"speed\":1,\"loopCount\":1}"
    wait_for "EVENT script_stopped \"$name\"" || fail "$keyword: the run did not end"
    [ "$(printed "EVENT script_print \"[ERROR] $keyword: $nowhere\"")" = 1 ] ||
        fail "$keyword into a Wayland window: $(grep script_print "$serve_out")"
done
[ "$(printed 'EVENT script_print "after"')" = 0 ] || fail "a run went on after its error"
# The X window that had the focus before, focused again, prints what reached it.
SWAYSOCK="$sway_ipc" swaymsg '[title="wlentry"] kill' >/dev/null
ended wlentry
SWAYSOCK="$sway_ipc" swaymsg '[title="xbefore"] focus' >/dev/null
focused xbefore
xdotool key Return
ended xbefore
[ -z "$(cat "$work/xbefore.out")" ] || fail "the X window got [$(cat "$work/xbefore.out")]"

serve_end
cmp -s "$work/keymap.before" <(xmodmap -pke) ||
    fail "the keymap after the driver differs: $(diff "$work/keymap.before" <(xmodmap -pke) | head -6)"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "TYPE under XWayland types into X windows and says when no X window has the focus"
