#!/usr/bin/env bash
# The command router through the test driver: unknown names, argument errors, answer
# forms, and the serve mode's line protocol. $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"

# expect_call EXIT_STATUS EXPECTED_LINE NAME [JSON]
expect_call() {
    local status=$1 expected=$2
    shift 2
    local line
    line=$("$driver" call "$@")
    local got=$?
    [ "$line" = "$expected" ] || fail "call $*: got [$line], want [$expected]"
    [ "$got" = "$status" ] || fail "call $*: exit $got, want $status"
}

expect_call 1 'ERR "Command List_macros not found"' List_macros
expect_call 1 'ERR "Command list_macros  not found"' 'list_macros '
expect_call 1 'ERR "Command is_playin not found"' is_playin
expect_call 1 'ERR "Command abcdefghij not found"' abcdefghij
expect_call 1 'ERR "invalid args `id` for command `load_macro`: command load_macro missing required key id"' load_macro
expect_call 1 'ERR "invalid args `id` for command `start_playback`: command start_playback missing required key id"' \
    start_playback '{"speed":1,"loopCount":1}'
expect_call 1 'ERR "invalid args `loopCount` for command `start_playback`: invalid type: floating point `2.5`, expected u32"' \
    start_playback '{"id":"x","speed":2,"loopCount":2.5}'
expect_call 1 'ERR "invalid args `port` for command `set_mcp_port`: invalid value: integer `70000`, expected u16"' \
    set_mcp_port '{"port":70000}'
expect_call 0 'OK null' open_accessibility_settings '[1,"anything"]'
expect_call 0 'OK null' close_mini_player
expect_call 0 'OK null' start_mini_player_drag '{"extra":true}'

# Arguments that are not JSON are the caller's mistake, not a command answer.
"$driver" call get_settings '{nope' >/dev/null 2>&1
[ $? = 2 ] || fail "call with bad JSON should exit 2"
"$driver" >/dev/null 2>&1
[ $? = 2 ] || fail "no mode should exit 2"

# serve: every line is answered once, by its number; blank lines are skipped but counted.
out=$(printf '%s\n' \
    'get_settings' \
    '' \
    'nope_nope_nope' \
    'open_accessibility_settings' \
    'set_mcp_port {"port":80}' \
    'set_mcp_port {"port":' \
    'load_macro {}' | "$driver" serve)
status=$?
[ $status = 0 ] || fail "serve exit $status"
for n in 1 3 4 5 6 7; do
    count=$(grep -c "^#$n " <<<"$out")
    [ "$count" = 1 ] || fail "serve line $n answered $count times: $out"
done
grep -q '^#2 ' <<<"$out" && fail "blank line 2 was answered"
grep -qx '#1 OK {"record_hotkey":"F9","play_hotkey":"F5","pause_hotkey":"F6","find_image_threshold":0.85,"mouse_move_interval_ms":0,"use_relative_coords":false,"mcp_port":39000}' <<<"$out" \
    || fail "serve get_settings: $out"
grep -qx '#3 ERR "Command nope_nope_nope not found"' <<<"$out" || fail "serve unknown: $out"
grep -qx '#4 OK null' <<<"$out" || fail "serve null: $out"
grep -qx '#5 ERR "ポート番号は 1024 以上を指定してください"' <<<"$out" || fail "serve port: $out"
grep -q '^#6 ERR "invalid JSON arguments' <<<"$out" || fail "serve bad JSON: $out"

# Many unawaited lines: every one is answered before the driver exits.
lines=""
for i in $(seq 1 40); do lines+="get_settings"$'\n'; done
out=$(printf '%s' "$lines" | "$driver" serve)
[ "$(grep -c '^#[0-9]* OK {' <<<"$out")" = 40 ] || fail "40 answers expected: $out"

# Start-up loads the schedules: an empty schedules.json is not a list, which is printed,
# and the driver goes on with no schedules.
mkdir -p "$XDG_CONFIG_HOME/dovrenik"
: >"$XDG_CONFIG_HOME/dovrenik/schedules.json"
line=$("$driver" call list_schedules 2>"$work/stderr")
[ "$line" = "OK []" ] || fail "list_schedules after a bad file: [$line]"
grep -qx 'スケジュール読み込みエラー: スケジュールファイルの解析に失敗しました' "$work/stderr" \
    || fail "no schedule load line: $(cat "$work/stderr")"

# End of input with nothing to answer ends at once. A port of its own, since a driver
# serving at the same time on the default one would make this one report the port taken.
# shellcheck source=lib/reserve_port.sh
. "$(dirname "$0")/lib/reserve_port.sh"
reserve_port || exit 1
printf '{"mcp_port":%d}' "$port" >"$XDG_CONFIG_HOME/dovrenik/settings.json"
out=$(printf '' | timeout 120 "$driver" serve)  # a bound for a hang, not for speed
[ $? = 0 ] || fail "empty serve"
# Nothing but the news, sent at start, that there is no X display (the test has none).
[ "$out" = "EVENT x11_unavailable null" ] || fail "empty serve printed [$out]"

# Arguments nested beyond 128 levels are refused by the reader before any body, dump or
# copy walks them; 128 levels still reach the value's own reader.
nest() { printf "%${1}s" '' | tr ' ' '['; printf "%${1}s" '' | tr ' ' ']'; }
deep=$(nest 70000)
too_deep='nesting deeper than 128 levels is not accepted'
# Through serve: a command line this long is more than the system lets a program argument be.
{
    echo "update_macro_event {\"id\":\"m\",\"index\":0,\"event\":$deep}"
    echo "insert_macro_event {\"id\":\"m\",\"index\":0,\"event\":{\"type\":\"wait\",\"delay\":1,\"x\":$deep}}"
    echo "create_schedule {\"input\":$deep}"
    echo "load_macro {\"id\":$(nest 129)}"
} | "$driver" serve >"$work/deep.out" 2>"$work/deep.err"
status=$?
[ $status = 0 ] || fail "serve with deep arguments ended with $status: $(tail -c 300 "$work/deep.err")"
n=0
for pair in update_macro_event:event insert_macro_event:event create_schedule:input load_macro:id; do
    n=$((n + 1))
    want="#$n ERR \"invalid args \`${pair#*:}\` for command \`${pair%:*}\`: $too_deep\""
    grep -qxF -- "$want" "$work/deep.out" || fail "deep ${pair%:*}: want [$want], got $(grep "^#$n " "$work/deep.out" | head -c 200)"
done
line=$("$driver" call update_macro_event "{\"id\":\"m\",\"index\":0,\"event\":$(nest 128)}")
case "$line" in
    ERR*"$too_deep"*) fail "128 levels refused as too deep: [$line]" ;;
    ERR*) ;;
    *) fail "128 levels: [$line]" ;;
esac

finish "driver router: all passed"
