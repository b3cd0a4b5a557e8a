#!/usr/bin/env bash
# The settings commands through the test driver against a private configuration folder:
# settings.json after each setter, refusals, a failed write, and unawaited setters.
# $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
settings="$XDG_CONFIG_HOME/dovrenik/settings.json"

call_ok() {
    local line
    line=$("$driver" call "$@") || fail "call $* failed: $line"
    [ "$line" = "OK null" ] || fail "call $*: [$line]"
}

# expect_file RECORD PLAY PAUSE THRESHOLD INTERVAL RELATIVE PORT
expect_file() {
    local expected
    expected=$(printf '{\n  "record_hotkey": "%s",\n  "play_hotkey": "%s",\n  "pause_hotkey": "%s",\n  "find_image_threshold": %s,\n  "mouse_move_interval_ms": %s,\n  "use_relative_coords": %s,\n  "mcp_port": %s\n}' "$@")
    local actual
    actual=$(cat "$settings" 2>/dev/null)
    [ "$actual" = "$expected" ] || fail "settings.json is [$actual], want [$expected]"
    # No line break after the closing brace.
    [ "$(tail -c 1 "$settings" | od -An -c | tr -d ' ')" = "}" ] || fail "settings.json ends with a line break"
}

"$driver" call get_settings >/dev/null
[ -e "$settings" ] && fail "get_settings created settings.json"

call_ok set_record_hotkey '{"key":"f8"}'
expect_file f8 F5 F6 0.85 0 false 39000
call_ok set_play_hotkey '{"key":"Escape"}'
expect_file f8 Escape F6 0.85 0 false 39000
call_ok set_pause_hotkey '{"key":"f8"}'
expect_file f8 Escape f8 0.85 0 false 39000
call_ok set_mouse_move_interval '{"ms":5000000000}'
expect_file f8 Escape f8 0.85 5000000000 false 39000
call_ok set_find_image_threshold '{"threshold":0.5}'
expect_file f8 Escape f8 0.5 5000000000 false 39000
call_ok set_relative_coords_mode '{"enabled":true}'
expect_file f8 Escape f8 0.5 5000000000 true 39000
call_ok set_mcp_port '{"port":1024}'
expect_file f8 Escape f8 0.5 5000000000 true 1024

# A new start reads the file back.
line=$("$driver" call get_settings)
[ "$line" = 'OK {"record_hotkey":"f8","play_hotkey":"Escape","pause_hotkey":"f8","find_image_threshold":0.5,"mouse_move_interval_ms":5000000000,"use_relative_coords":true,"mcp_port":1024}' ] \
    || fail "get_settings after restart: $line"

# Refusals leave the file byte for byte as it was.
before=$(cat "$settings")
while IFS='|' read -r name args message; do
    line=$("$driver" call "$name" "$args")
    [ "$line" = "ERR \"$message\"" ] || fail "$name $args: [$line]"
done <<'CASES'
set_record_hotkey|{"key":"Hyper"}|不明なキー: Hyper
set_play_hotkey|{"key":" F5"}|不明なキー:  F5
set_find_image_threshold|{"threshold":1.000001}|閾値は 0.0〜1.0 の範囲で指定してください
set_find_image_threshold|{"threshold":-0.1}|閾値は 0.0〜1.0 の範囲で指定してください
set_mcp_port|{"port":1023}|ポート番号は 1024 以上を指定してください
CASES
[ "$(cat "$settings")" = "$before" ] || fail "a refused setter changed settings.json"

# A name the key table does not know is kept as stored and still answered.
printf '{"record_hotkey":"NoSuchKey"}' >"$settings"
line=$("$driver" call get_settings)
[ "$line" = 'OK {"record_hotkey":"NoSuchKey","play_hotkey":"F5","pause_hotkey":"F6","find_image_threshold":0.85,"mouse_move_interval_ms":0,"use_relative_coords":false,"mcp_port":39000}' ] \
    || fail "unknown stored hot key: $line"

# A configuration folder that cannot be created: the store's text, exit status 1.
touch "$work/blocker"
line=$(XDG_CONFIG_HOME="$work/blocker" "$driver" call set_mcp_port '{"port":2000}')
status=$?
[ $status = 1 ] || fail "failed write exit $status"
case "$line" in
    'ERR "'*) ;;
    *) fail "failed write answered [$line]" ;;
esac

# Unawaited setters in one serve run: all answered, none lost.
rm -f "$settings"
lines=""
for i in $(seq 1 30); do lines+="set_mouse_move_interval {\"ms\":$i}"$'\n'; done
lines+='set_relative_coords_mode {"enabled":true}'$'\n'
lines+='set_record_hotkey {"key":"F2"}'$'\n'
out=$(printf '%s' "$lines" | "$driver" serve)
[ "$(grep -c ' OK null$' <<<"$out")" = 32 ] || fail "unawaited setters: $out"
grep -q '"use_relative_coords": true' "$settings" || fail "relative mode lost: $(cat "$settings")"
grep -q '"record_hotkey": "F2"' "$settings" || fail "record hot key lost: $(cat "$settings")"
ls "$XDG_CONFIG_HOME/dovrenik" | grep -q '\.tmp$' && fail "a temporary file was left behind"

finish "driver settings: all passed"
