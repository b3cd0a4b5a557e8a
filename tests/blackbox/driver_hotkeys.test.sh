#!/usr/bin/env bash
# The hot keys end to end through the test driver under a private X server: the input
# listener sees key presses of the desktop, the dispatcher turns them into events, and
# a new record hot key acts from the next press. $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DOVRENIK_HOTKEY_TEST_INNER:-}" ]; then
    if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
        echo "SKIP: needs Xvfb and xdotool"
        exit 0
    fi
    DOVRENIK_HOTKEY_TEST_INNER=1 DOVRENIK_NO_WM=1 exec "$here/../platform/x11/run-with-x" bash "$0" "$1"
fi

driver="$1/dovrenik-driver"
work=$(mktemp -d)
driver_pid=""
cleanup() {
    exec 3>&- 2>/dev/null
    [ -n "$driver_pid" ] && kill "$driver_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
# A port of its own, so that a parallel run's MCP server is no conflict.
mkdir -p "$XDG_CONFIG_HOME/dovrenik"
printf '{"mcp_port":%d}' $((41000 + RANDOM % 2000)) >"$XDG_CONFIG_HOME/dovrenik/settings.json"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkfifo "$work/in"
"$driver" serve <"$work/in" >"$work/out" 2>"$work/err" &
driver_pid=$!
exec 3>"$work/in"

count() { grep -c -x "$1" "$work/out"; }
wait_for() {  # PATTERN: up to 5 s
    for _ in $(seq 1 50); do
        grep -q -x "$1" "$work/out" && return 0
        sleep 0.1
    done
    return 1
}

# The listener starts without being waited for: press until it has seen a press.
for _ in $(seq 1 50); do
    xdotool key F5
    sleep 0.1
    grep -q -x 'EVENT playback_toggle_requested null' "$work/out" && break
done
wait_for 'EVENT playback_toggle_requested null' || fail "F5 gave no playback_toggle_requested"

xdotool key F6
wait_for 'EVENT pause_toggle_requested null' || fail "F6 gave no pause_toggle_requested"

xdotool key F9
wait_for 'EVENT recording_toggle_requested null' || fail "F9 gave no recording_toggle_requested"

# A new record hot key acts from the next press; the old one no longer does.
echo 'set_record_hotkey {"key":"f8"}' >&3
wait_for '#1 OK null' || fail "set_record_hotkey was not answered: $(cat "$work/out")"
sleep 0.6  # past the record key's debounce
before=$(count 'EVENT recording_toggle_requested null')
xdotool key F9
sleep 0.3
[ "$(count 'EVENT recording_toggle_requested null')" = "$before" ] || fail "F9 still records"
xdotool key F8
for _ in $(seq 1 50); do
    [ "$(count 'EVENT recording_toggle_requested null')" -gt "$before" ] && break
    sleep 0.1
done
[ "$(count 'EVENT recording_toggle_requested null')" = $((before + 1)) ] || fail "F8 did not record"

# End of input: the driver answers what is open and exits by itself.
exec 3>&-
for _ in $(seq 1 100); do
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
echo "driver hot keys: all passed"
