#!/usr/bin/env bash
# The hot keys end to end through the test driver under a private X server: the input
# listener sees key presses of the desktop, the dispatcher turns them into events, and
# a new record hot key acts from the next press. $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DOVRENIK_HOTKEY_TEST_INNER:-}" ]; then
    # shellcheck source=lib/require_tools.sh
    . "$here/lib/require_tools.sh"
    require_tools Xvfb xdotool
    DOVRENIK_HOTKEY_TEST_INNER=1 DOVRENIK_NO_WM=1 exec "$here/../platform/x11/run-with-x" bash "$0" "$1"
fi

driver="$1/dovrenik-driver"
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# shellcheck source=lib/serve.sh
. "$here/lib/serve.sh"
cleanup() {
    serve_stop_if_running
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# A port of its own, so that a parallel run's MCP server is no conflict.
mkdir -p "$XDG_CONFIG_HOME/dovrenik"
printf '{"mcp_port":%d}' $((41000 + RANDOM % 2000)) >"$XDG_CONFIG_HOME/dovrenik/settings.json"

serve_start
count() { printed "$1"; }

# The driver says when its listener hears every press; keys sent before would be lost.
wait_for 'LISTENING' || fail "the driver never said its listener was ready: $(cat "$serve_err")"

xdotool key F5
wait_for 'EVENT playback_toggle_requested null' || fail "F5 gave no playback_toggle_requested"

xdotool key F6
wait_for 'EVENT pause_toggle_requested null' || fail "F6 gave no pause_toggle_requested"

xdotool key F9
wait_for 'EVENT recording_toggle_requested null' || fail "F9 gave no recording_toggle_requested"

# A new record hot key acts from the next press; the old one no longer does.
send 'set_record_hotkey {"key":"f8"}'
wait_for '#1 OK null' || fail "set_record_hotkey was not answered: $(cat "$serve_out")"
# The record key is debounced for half a second after its last accepted press (F9 above,
# taken before the answer), so this is a time the product itself counts, not a wait for a
# state.
sleep 0.6
before=$(count 'EVENT recording_toggle_requested null')
# The listener hands presses on in order: once the pause key after F9 has been heard, F9
# has been heard too.
xdotool key F9 F6
wait_for 'EVENT pause_toggle_requested null' 2 || fail "F6 after F9 gave no pause_toggle_requested"
[ "$(count 'EVENT recording_toggle_requested null')" = "$before" ] || fail "F9 still records"
xdotool key F8
wait_for 'EVENT recording_toggle_requested null' $((before + 1)) || fail "F8 did not record"
xdotool key F6
wait_for 'EVENT pause_toggle_requested null' 3 || fail "F6 after F8 gave no pause_toggle_requested"
[ "$(count 'EVENT recording_toggle_requested null')" = $((before + 1)) ] || fail "F8 recorded twice"

# End of input: the driver answers what is open and exits by itself.
serve_end

if [ $failures -ne 0 ]; then
    echo "--- output"; cat "$serve_out"; echo "--- errors"; cat "$serve_err"
    echo "$failures failure(s)"
    exit 1
fi
echo "driver hot keys: all passed"
