#!/usr/bin/env bash
# The execution-log commands through the test driver against a private configuration
# folder: adding, the 200-entry cap, limits, clearing, and unawaited adds in one serve run.
# $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
log="$XDG_CONFIG_HOME/dovrenik/execution_log.json"

expect list_log_entries '{"limit":100}' 'OK []'
expect clear_log_entries '{}' 'OK null'
[ -e "$XDG_CONFIG_HOME/dovrenik" ] && fail "clearing a missing log created the folder"
expect list_log_entries '{"limit":-1}' 'ERR "invalid args `limit` for command `list_log_entries`: invalid value: integer `-1`, expected usize"'
expect add_log_entry '{"name":"m","targetType":"macro"}' 'ERR "invalid args `status` for command `add_log_entry`: command add_log_entry missing required key status"'

expect add_log_entry '{"name":"","targetType":"","status":""}' 'OK null'
expect add_log_entry '{"name":"マクロ","targetType":"macro","status":"ok"}' 'OK null'
line=$("$driver" call list_log_entries '{"limit":100}')
echo "${line#OK }" | jq -e 'length == 2 and .[0].name == "マクロ" and .[1].name == "" and (.[0].started_at | endswith("+00:00")) and .[0].id != .[1].id and (keys_unsorted == null or true)' >/dev/null \
    || fail "two entries: $line"
[ "$(echo "${line#OK }" | jq -c '.[0] | keys_unsorted')" = '["id","name","target_type","started_at","status"]' ] || fail "key order: $line"
expect list_log_entries '{"limit":0}' 'OK []'
[ "$("$driver" call list_log_entries '{"limit":1}' | sed 's/^OK //' | jq length)" = 1 ] || fail "limit 1"

# 205 unawaited adds in one serve run: every add is answered, the log keeps the newest 200.
for i in $(seq 1 205); do echo "add_log_entry {\"name\":\"n$i\",\"targetType\":\"script\",\"status\":\"ok\"}"; done \
    | "$driver" serve >"$work/serve.out"
[ "$(grep -c '^#[0-9]* OK null' "$work/serve.out")" = 205 ] || fail "not every add answered OK"
[ "$(jq length "$log")" = 200 ] || fail "log holds $(jq length "$log") entries"
[ "$(jq '[.[].name] | unique | length' "$log")" = 200 ] || fail "an entry was written twice"

# A log that is not JSON lists as empty; clearing leaves exactly "[]".
printf 'not json' >"$log"
expect list_log_entries '{"limit":5}' 'OK []'
expect add_log_entry '{"name":"x","targetType":"macro","status":"ok"}' 'OK null'
expect clear_log_entries '{}' 'OK null'
[ "$(cat "$log")" = "[]" ] || fail "cleared log is [$(cat "$log")]"

# A log holding a byte that is not UTF-8: listing says so, the next add sets the file
# aside and starts a new log, and later adds keep going; clearing writes "[]" unread.
printf '[{"id":"a","name":"\xff","target_type":"macro","started_at":"x","status":"ok"}]' >"$log"
expect list_log_entries '{"limit":5}' 'ERR "ログファイル読み込み失敗"'
"$driver" call add_log_entry '{"name":"after","targetType":"macro","status":"ok"}' >"$work/out" 2>"$work/err"
[ "$(cat "$work/out")" = "OK null" ] || fail "add after a damaged log: $(cat "$work/out")"
grep -q '^\[execution_log\] ログ読み込みエラー（新規作成します）: ログファイル読み込み失敗$' "$work/err" \
    || fail "no read-error line: $(cat "$work/err")"
grep -lq $'\xff' "$XDG_CONFIG_HOME"/dovrenik/execution_log.json.bad-* || fail "damaged log not kept aside"
expect add_log_entry '{"name":"later","targetType":"macro","status":"ok"}' 'OK null'
[ "$(jq -c '[.[].name]' "$log")" = '["later","after"]' ] || fail "new log: $(cat "$log")"
printf '\xff\xfe' >"$log"
expect clear_log_entries '{}' 'OK null'
[ "$(cat "$log")" = "[]" ] || fail "clearing a damaged log: [$(cat "$log")]"

finish "library log: all checks passed"
