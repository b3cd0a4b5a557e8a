#!/usr/bin/env bash
# The schedule commands through the test driver against a private configuration folder:
# every refusal of create_schedule with its text, schedules.json after each change, 100
# concurrent creations in one serve run, and a damaged schedules.json kept aside.
# $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
folder="$XDG_CONFIG_HOME/dovrenik"
file="$folder/schedules.json"

# input NAME TARGET_TYPE TARGET_ID TRIGGER RUN_AT INTERVAL TITLE SPEED LOOPS (JSON values)
input() {
    printf '{"input":{"name":%s,"target_type":%s,"target_id":%s,"trigger_type":%s,"run_at":%s,"interval_secs":%s,"window_title":%s,"speed":%s,"loop_count":%s}}' "$@"
}

long_name=$(printf 'a%.0s' $(seq 1 201))
while IFS='|' read -r name target_type target_id trigger run_at interval title speed loops message; do
    args=$(input "$name" "$target_type" "$target_id" "$trigger" "$run_at" "$interval" "$title" "$speed" "$loops")
    line=$("$driver" call create_schedule "$args")
    status=$?
    [ "$line" = "ERR \"$message\"" ] || fail "create_schedule $args: [$line], want [$message]"
    [ $status = 1 ] || fail "refusal exit status $status"
done <<CASES
"  "|"macro"|"m"|"bogus"|null|null|null|1|1|name は空にできません
"$long_name"|"macro"|"m"|"interval"|null|5|null|1|1|name は 200 文字以内で指定してください
"n"|"macro"|""|"interval"|null|5|null|1|1|target_id は空にできません
"n"|"macro"|"m"|"interval"|null|5|null|0.09|1|speed は 0.1 〜 10.0 の範囲で指定してください（指定値: 0.09）
"n"|"macro"|"m"|"interval"|null|5|null|20|1|speed は 0.1 〜 10.0 の範囲で指定してください（指定値: 20）
"n"|"macro"|"m"|"window_focus"|null|null|"  "|1|1|window_focus トリガーには window_title が必要です
"n"|"macro"|"m"|"interval"|null|null|null|1|1|interval トリガーには interval_secs が必要です
"n"|"macro"|"m"|"interval"|null|0|null|1|1|interval_secs は 1 以上を指定してください
"n"|"macro"|"m"|"once"|null|null|null|1|1|once トリガーには run_at が必要です
"n"|"macro"|"m"|"once"|"2026-07-01 09:00"|null|null|1|1|run_at の解析に失敗しました: '2026-07-01 09:00'（ISO 8601 形式で指定してください）
"n"|"macro"|"m"|"Once"|"2026-07-01T09:00:00Z"|null|null|1|1|未知のトリガータイプ: 'Once' (once / interval / window_focus を指定してください)
"n"|"macro"|"m"|"interval"|null|18446744073709551615|null|1|1|実行間隔が大きすぎます: 18446744073709551615 秒
CASES
line=$("$driver" call create_schedule '{"input":{"name":"n"}}')
[ "$line" = 'ERR "invalid args `input` for command `create_schedule`: missing field `target_type`"' ] \
    || fail "missing field: [$line]"
[ -e "$file" ] && fail "a refused create_schedule wrote schedules.json"

# Accepted: the answer is the record, and the file holds it pretty-printed.
line=$("$driver" call create_schedule "$(input '" w "' '"Script"' '"m"' '"once"' '"2026-07-01T09:00:00+09:00"' null null 10 0)")
case "$line" in
    OK\ \{*'"name":" w ","target_type":"macro","target_id":"m","trigger":{"type":"once","run_at":"2026-07-01T00:00:00Z"},"speed":10.0,"loop_count":0,"enabled":true,'*'"last_run_at":null,"next_run_at":"2026-07-01T00:00:00Z"}') ;;
    *) fail "accepted once: [$line]" ;;
esac
id=$(printf '%s' "${line#OK }" | jq -r .id)
[ "$(jq -c '.[0].trigger' "$file")" = '{"type":"once","run_at":"2026-07-01T00:00:00Z"}' ] || fail "file: $(cat "$file")"
head -c 4 "$file" | grep -q '^\[$' || fail "schedules.json is not pretty-printed"

line=$("$driver" call set_schedule_enabled "{\"id\":\"$id\",\"enabled\":false}")
[ "$line" = "OK null" ] || fail "set_schedule_enabled: [$line]"
[ "$(jq '.[0].enabled' "$file")" = false ] || fail "not disabled in the file"
line=$("$driver" call set_schedule_enabled '{"id":"nobody","enabled":true}')
[ "$line" = "OK null" ] || fail "set_schedule_enabled unknown: [$line]"
line=$("$driver" call delete_schedule "{\"id\":\"$id\"}")
[ "$line" = "OK null" ] || fail "delete_schedule: [$line]"
[ "$(cat "$file")" = "[]" ] || fail "after delete: $(cat "$file")"

# 100 creations in one serve run, all routed at once: 100 records in the file.
for i in $(seq 1 100); do
    echo "create_schedule $(input "\"s$i\"" '"macro"' '"m"' '"interval"' null 3600 null 1 1)"
done | "$driver" serve >"$work/serve.out" 2>"$work/serve.err"
[ "$(grep -c '^#[0-9]* OK {' "$work/serve.out")" = 100 ] || fail "serve answers: $(grep -v ' OK ' "$work/serve.out" | head -3)"
[ "$(jq length "$file")" = 100 ] || fail "file holds $(jq length "$file") schedules"
[ "$(jq -r '.[].id' "$file" | sort -u | wc -l)" = 100 ] || fail "ids are not distinct"
line=$("$driver" call list_schedules)
[ "$(printf '%s' "${line#OK }" | jq length)" = 100 ] || fail "list after restart"

# A damaged file is kept aside at start-up, never replaced by the next change.
printf '[{"id": "hand-edited",' >"$file"
"$driver" call create_schedule "$(input '"n"' '"macro"' '"m"' '"interval"' null 60 null 1 1)" \
    >"$work/out" 2>"$work/err"
grep -q '^スケジュール読み込みエラー: スケジュールファイルの解析に失敗しました$' "$work/err" \
    || fail "no load error line: $(cat "$work/err")"
grep -q '^\[scheduler\] 解析できないファイルを退避しました: .*schedules.json.bad-' "$work/err" \
    || fail "no moved-aside line: $(cat "$work/err")"
[ "$(jq length "$file")" = 1 ] || fail "after the damaged file: $(cat "$file")"
aside=$(ls "$folder" | grep -c '^schedules.json.bad-')
[ "$aside" = 1 ] || fail "$aside files set aside"
[ "$(cat "$folder"/schedules.json.bad-*)" = '[{"id": "hand-edited",' ] || fail "set-aside content changed"

# A missing file: empty list, nothing printed.
rm -f "$file"
"$driver" call list_schedules >"$work/out" 2>"$work/err"
[ "$(cat "$work/out")" = "OK []" ] || fail "missing file: $(cat "$work/out")"
[ -s "$work/err" ] && fail "missing file printed: $(cat "$work/err")"

[ $failures = 0 ] && echo "schedule commands: all passed"
exit $((failures > 0))
