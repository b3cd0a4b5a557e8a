#!/usr/bin/env bash
# Keys recorded from a real program come back as the same keys, under a private X server:
# xdotool types a line with every punctuation key and the keypad into a GTK entry dialog
# while the driver records; the macro played into a fresh dialog, and the script converted
# from it run into another, give that dialog the same text. The same on a German layout,
# with its umlauts and AltGr characters. A recording started and stopped with the record
# hot key holds none of its presses or releases. $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DOVRENIK_KEYS_X11_TEST_INNER:-}" ]; then
    # shellcheck source=lib/require_tools.sh
    . "$here/lib/require_tools.sh"
    require_tools Xvfb xdotool zenity setxkbmap jq
    # The window manager gives each new dialog the focus, as on a desktop.
    DOVRENIK_KEYS_X11_TEST_INNER=1 exec "$here/../platform/x11/run-with-x" bash "$0" "$1"
fi

driver="$1/dovrenik-driver"
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# shellcheck source=lib/serve.sh
. "$here/lib/serve.sh"
# shellcheck source=lib/reserve_port.sh
. "$here/lib/reserve_port.sh"
dialog_pid=""
dialogs=""  # every dialog started, closed or not: a failed replay leaves its dialog open
cleanup() {
    serve_stop_if_running
    for pid in $dialogs; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
reserve_port || exit 1
mkdir -p "$XDG_CONFIG_HOME/dovrenik"
printf '{"mcp_port":%d}' "$port" >"$XDG_CONFIG_HOME/dovrenik/settings.json"

# Keys held down below (the record hot key) must not repeat while the test waits.
xset r off
serve_start
if ! wait_for 'LISTENING'; then
    echo "the driver's input listener never started: $(cat "$serve_err")"
    exit 1
fi

request=0
answer=""
ask() {  # NAME [JSON]: the whole answer line ("#N OK …" or "#N ERR …") in $line
    local arguments=${2:-'{}'}
    line=""
    request=$((request + 1))
    send "$1 $arguments"
    for _ in $(seq 1 1200); do
        line=$(grep -m1 "^#$request " "$serve_out") && break
        kill -0 "$serve_pid" 2>/dev/null || break
        sleep 0.1
    done
}
call() {  # NAME [JSON]: the answer's JSON in $answer; a failure unless it is OK
    ask "$@"
    answer=${line#"#$request OK "}
    if [ -z "$line" ] || [ "$answer" = "$line" ]; then
        fail "$1 ${2:-}: ${line:-no answer}"
        return 1
    fi
}

# The keyboard's focus itself: the window manager may name a window active before it has
# moved the focus there, and keys typed meanwhile go to the window before.
in_front() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ]; }
dialog_open() {  # TITLE: a GTK entry dialog in front; what it answers goes to $work/TITLE
    # GTK's own input method: no input-method daemon between the keys and the text.
    GTK_IM_MODULE=gtk-im-context-simple zenity --entry --title "$1" >"$work/$1" 2>/dev/null &
    dialog_pid=$!
    dialogs="$dialogs $dialog_pid"
    eventually in_front "$1" || fail "the dialog '$1' never came to the front"
}
dialog_ended() { ! kill -0 "$dialog_pid" 2>/dev/null; }
dialog_text() {  # TITLE: once Enter has closed the dialog, the text it got
    if ! eventually dialog_ended; then
        fail "the dialog '$1' was never closed"
        kill "$dialog_pid" 2>/dev/null
    fi
    wait "$dialog_pid" 2>/dev/null
    dialog_pid=""
    cat "$work/$1"
}

# NAME EXPECTED TYPING [REFUSED]: TYPING (a function) types EXPECTED and Enter into a
# dialog while a recording named NAME runs; its macro then types the same text into a
# dialog of its own, and so does the script converted from it, unless the recording holds
# keys the script language has no name for: then the converted script names them by their
# code, and a run of it is refused at the line of REFUSED, the first such key.
check_round_trip() {
    local name=$1 expected=$2 typing=$3 refused=${4:-} typed played scripted macro_id script_id
    dialog_open "$name typed"
    call start_recording || return
    "$typing"
    typed=$(dialog_text "$name typed")
    call stop_recording "$(jq -cn --arg name "$name" '{name: $name}')" || return
    macro_id=$(jq -r .id <<<"$answer")
    # What xdotool typed, so that the replays below are compared with the right text.
    [ "$typed" = "$expected" ] || fail "$name: xdotool typed [$typed], not [$expected]"

    dialog_open "$name played"
    call start_playback "{\"id\":\"$macro_id\",\"speed\":1,\"loopCount\":1}" || return
    played=$(dialog_text "$name played")
    wait_for "EVENT playback_stopped $(jq -cn --arg name "$name" '$name')" ||
        fail "$name: the playback never ended"
    [ "$played" = "$typed" ] || fail "$name: the macro typed [$played], not [$typed]"

    call macro_to_script "{\"id\":\"$macro_id\"}" || return
    call save_script "$(jq -cn --arg name "$name script" --argjson content "$answer" \
        '{name: $name, content: $content}')" || return
    script_id=$(jq -r .id <<<"$answer")
    if [ -n "$refused" ]; then
        ask run_script "{\"id\":\"$script_id\",\"speed\":1,\"loopCount\":1}"
        case $line in
        "#$request ERR "*"不明なキー: '$refused'"*) ;;
        *) fail "$name: a run of the converted script answered [$line], not its refusal at $refused" ;;
        esac
        return
    fi
    dialog_open "$name script"
    call run_script "{\"id\":\"$script_id\",\"speed\":1,\"loopCount\":1}" || return
    scripted=$(dialog_text "$name script")
    wait_for "EVENT script_stopped $(jq -cn --arg name "$name script" '$name')" ||
        fail "$name: the script never ended"
    [ "$scripted" = "$typed" ] || fail "$name: the converted script typed [$scripted], not [$typed]"
}

# Every punctuation key of a US keyboard, shifted and not, then the keypad's digits and
# operators (the keypad as the server starts, without Num Lock: xdotool holds Shift for
# its digits, and the replays find the same state).
us_line='job1.txt a-b=c;d'"'"'e,f.g/h\i`j[k]l <x>? !@#$%^&*()_+{}|:"~ Q'
type_us() {
    xdotool type --delay 15 "$us_line"
    xdotool key --delay 15 KP_0 KP_1 KP_2 KP_3 KP_4 KP_5 KP_6 KP_7 KP_8 KP_9 \
        KP_Add KP_Subtract KP_Multiply KP_Divide KP_Decimal
    xdotool key Return
}
check_round_trip "us" "${us_line}0123456789+-*/." type_us VK_0xBE

# Keys the script language names: letters, digits, Shift, space and Enter come back from
# the converted script too.
type_named() {
    xdotool type --delay 15 'Named Keys 2026 ABC xyz'
    xdotool key Return
}
check_round_trip "named" 'Named Keys 2026 ABC xyz' type_named

# A German layout: the umlaut keys stand where US punctuation keys do, and AltGr (the
# right Alt key, keycode 108) gives @ € { [ ] } on Q, E, 7, 8, 9, 0.
setxkbmap de || fail "setxkbmap de"
type_german() {
    xdotool type --delay 15 'Grüße: äöü ÄÖÜ ß yz #'
    xdotool keydown 108 key --delay 15 q e 7 8 9 0 keyup 108
    xdotool key --delay 15 KP_1 KP_Add
    xdotool key Return
}
check_round_trip "de" 'Grüße: äöü ÄÖÜ ß yz #@€{[]}1+' type_german VK_0xDB
setxkbmap us

# The record hot key, held down while the recording starts and again while it stops, as
# the app does when it hears the key: the macro is only what was typed between. The
# presses that start and stop it are not in it, nor their releases.
toggles() { printed 'EVENT recording_toggle_requested null'; }
dialog_open "hot keys"
xdotool keydown F9
wait_for 'EVENT recording_toggle_requested null' 1 || fail "F9 did not ask for a recording"
call start_recording
xdotool keyup F9
xdotool type --delay 15 'abc'
xdotool key Return
[ "$(dialog_text "hot keys")" = abc ] || fail "the hot-key dialog did not get abc"
# The record key is debounced for half a second after its last accepted press, so this is
# a time the product itself counts, not a wait for a state.
sleep 0.6
xdotool keydown F9
wait_for 'EVENT recording_toggle_requested null' 2 || fail "F9 did not ask to stop: $(toggles)"
xdotool keyup F9
call stop_recording '{"name":"hot keys"}' && {
    macro_file="$XDG_CONFIG_HOME/dovrenik/macros/$(jq -r .id <<<"$answer").json"
    keys=$(jq -r '[.events[] | select(.type == "key_down" or .type == "key_up")
        | "\(.type) \(.vk)"] | join(", ")' "$macro_file")
    want="key_down 65, key_up 65, key_down 66, key_up 66, key_down 67, key_up 67, key_down 13, key_up 13"
    [ "$keys" = "$want" ] || fail "the hot-key recording holds [$keys], not [$want]"
}

serve_end
if [ $failures -ne 0 ]; then
    echo "--- output"; cat "$serve_out"; echo "--- errors"; cat "$serve_err"
    echo "$failures failure(s)"
    exit 1
fi
echo "keys round trip: all passed"
