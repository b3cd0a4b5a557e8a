#!/usr/bin/env bash
# The due-time task inside a serve run of the test driver: a once schedule in the past
# fires within about 5 seconds and is switched off, and a schedule whose macro is gone is
# switched off with its line on standard error and no event.
# $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/serve.sh
. "$(dirname "$0")/lib/serve.sh"
trap 'serve_stop_if_running; rm -rf "$work"' EXIT
folder="$XDG_CONFIG_HOME/dovrenik"

macro=0b5e8c1e-4f0a-4c55-9d37-2f4f1c0a9e11
gone=7d1c2b3a-0000-4000-8000-000000000001
mkdir -p "$folder/macros"
printf '{"version":1,"id":"%s","name":"m","description":"","created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z","events":[],"folder":null,"coord_origin":null}' \
    "$macro" >"$folder/macros/$macro.json"

input() {
    printf '{"input":{"name":"%s","target_type":"macro","target_id":"%s","trigger_type":"once","run_at":"2020-01-01T00:00:00Z","speed":2.5,"loop_count":3}}' "$1" "$2"
}

serve_start
send "create_schedule $(input present "$macro")"
send "create_schedule $(input missing "$gone")"
# Both fired (one event, one line), and both switched off in the file.
eventually grep -q 'EVENT schedule_triggered' "$serve_out"
eventually grep -q 'スケジュールを無効化' "$serve_err"
switched_off() { [ "$(jq 2>/dev/null '[.[] | select(.enabled == false)] | length' "$folder/schedules.json")" = 2 ]; }
eventually switched_off
serve_end
cp "$serve_out" "$work/out"
cp "$serve_err" "$work/err"

present=$(jq -r '.[] | select(.name == "present") | .id' "$folder/schedules.json")
missing=$(jq -r '.[] | select(.name == "missing") | .id' "$folder/schedules.json")
grep -qx "EVENT schedule_triggered {\"schedule_id\":\"$present\",\"target_type\":\"macro\",\"target_id\":\"$macro\",\"speed\":2.5,\"loop_count\":3}" "$work/out" \
    || fail "no event for the present macro: $(cat "$work/out")"
[ "$(grep -c 'EVENT schedule_triggered' "$work/out")" = 1 ] || fail "events: $(grep EVENT "$work/out")"
grep -qx "\[scheduler\] ターゲットが見つかりません。スケジュールを無効化: $missing" "$work/err" \
    || fail "no line for the missing macro: $(cat "$work/err")"
[ "$(jq -c ".[] | select(.id == \"$present\") | [.enabled, .next_run_at, (.last_run_at != null)]" "$folder/schedules.json")" = '[false,null,true]' ] \
    || fail "fired schedule: $(cat "$folder/schedules.json")"
[ "$(jq -c ".[] | select(.id == \"$missing\") | [.enabled, .next_run_at, .last_run_at]" "$folder/schedules.json")" = '[false,"2020-01-01T00:00:00Z",null]' ] \
    || fail "missing-target schedule: $(cat "$folder/schedules.json")"

[ $failures = 0 ] && echo "schedule firing: all passed"
exit $((failures > 0))
