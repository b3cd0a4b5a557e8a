#!/usr/bin/env bash
# TYPE on keyboard maps without a key free of symbols, under a private X server with its
# window manager, judged by what a GTK entry dialog prints and by `xmodmap -pke`:
#   - every empty key given a symbol: the characters the map lacks are typed on the media
#     keys, which get their own symbols back;
#   - the media keys given symbols too: a character the map lacks ends TYPE with an error
#     before any of the text is typed.
# Either way the driver lives on and the keymap after the run is the one before it.
# $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DOVRENIK_FULL_KEYMAPS_TEST_INNER:-}" ]; then
    DOVRENIK_FULL_KEYMAPS_TEST_INNER=1 exec "$here/../platform/x11/run-with-x" bash "$0" "$1"
fi

driver="$1/dovrenik-driver"
work=$(mktemp -d)
# shellcheck source=lib/serve.sh
. "$here/lib/serve.sh"
dialog_pid=""
trap 'serve_stop_if_running; [ -n "$dialog_pid" ] && kill "$dialog_pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# keycodes matching a pattern of `xmodmap -pke` -> their numbers
keycodes_where() { xmodmap -pke | awk -v pattern="$1" '$0 ~ pattern { print $2 }'; }
give_symbol() { for keycode in "$@"; do xmodmap -e "keycode $keycode = a"; done; }

# dialog TITLE: an entry dialog that prints its text to $work/TITLE.out when it closes,
# once the keyboard's focus is in it.
dialog() {
    zenity --entry --title "$1" >"$work/$1.out" 2>/dev/null &
    dialog_pid=$!
    for _ in $(seq 1 1200); do
        [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "$1" ] && return 0
        xdotool search --name "^$1\$" windowactivate 2>/dev/null
        sleep 0.05
    done
    fail "the dialog $1 never took the focus"
}
# closed TITLE: Enter closes the dialog; true once it has.
closed() {
    xdotool key Return
    for _ in $(seq 1 1200); do
        kill -0 "$dialog_pid" 2>/dev/null || break
        sleep 0.05
    done
    wait "$dialog_pid"
    dialog_pid=""
}
save() {  # NAME CONTENT -> the new script's id
    local line
    line=$("$driver" call save_script "$(jq -cn --arg n "$1" --arg c "$2" '{name:$n,content:$c}')")
    jq -r '.id' <<<"${line#OK }"
}

empty_keys=$(keycodes_where '= *$')
[ -n "$empty_keys" ] || fail "the server's keymap has no empty key to fill"
# shellcheck disable=SC2086
give_symbol $empty_keys
[ -z "$(keycodes_where '= *$')" ] || fail "empty keys left: $(keycodes_where '= *$')"
[ -n "$(keycodes_where 'XF86')" ] || fail "the server's keymap has no media key"

typed=$(save "媒体キー" $'TYPE жö€ abc\nPRINT typed')
untypable=$(save "打てない" $'TYPE abcж\nPRINT typed')

serve_start

# On the media keys.
xmodmap -pke >"$work/media.before"
dialog media
send "run_script {\"id\":\"$typed\",\"speed\":1,\"loopCount\":1}"
wait_for 'EVENT script_stopped "媒体キー"' || fail "the run on media keys did not end: $(cat "$serve_err")"
[ "$(printed 'EVENT script_print "typed"')" = 1 ] || fail "TYPE on media keys: $(grep script_print "$serve_out")"
closed
[ "$(cat "$work/media.out")" = "жö€ abc" ] || fail "the dialog got [$(cat "$work/media.out")]"
# Keys with symbols of their own have them back when the text ends.
cmp -s "$work/media.before" <(xmodmap -pke) ||
    fail "the media keys were not given back: $(diff "$work/media.before" <(xmodmap -pke) | head -6)"

# Without any key to lend: refused before the first key, the keymap untouched.
# shellcheck disable=SC2046
give_symbol $(keycodes_where 'XF86')
xmodmap -pke >"$work/full.before"
dialog full
send "run_script {\"id\":\"$untypable\",\"speed\":1,\"loopCount\":1}"
wait_for 'EVENT script_stopped "打てない"' || fail "the refused run did not end: $(cat "$serve_err")"
refusal="[ERROR] TYPE: 'ж' を打てません: キーボードにその文字のキーがなく、割り当てを変えてよい空きキーもありません"
[ "$(printed "EVENT script_print \"$refusal\"")" = 1 ] || fail "the refusal: $(grep script_print "$serve_out")"
[ "$(printed 'EVENT script_print "typed"')" = 1 ] || fail "the run went on after the refusal"
closed
[ -z "$(cat "$work/full.out")" ] || fail "part of a refused text was typed: [$(cat "$work/full.out")]"
cmp -s "$work/full.before" <(xmodmap -pke) ||
    fail "the refusal changed the keymap: $(diff "$work/full.before" <(xmodmap -pke) | head -6)"

serve_end
cmp -s "$work/full.before" <(xmodmap -pke) || fail "the keymap changed when the driver ended"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "TYPE on a keymap without empty keys lends media keys, or refuses, and leaves the keymap as it was"
