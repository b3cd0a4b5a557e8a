#!/usr/bin/env bash
# Scripts through the test driver: the library commands against real files, and runs
# with their events, errors, stop and the refusal of text that does not parse.
# $1 is the build folder.
set -u
here=$(cd "$(dirname "$0")" && pwd)
driver="$1/dovrenik-driver"
work=$(mktemp -d)
# shellcheck source=lib/serve.sh
. "$here/lib/serve.sh"
# shellcheck source=lib/run_end.sh
. "$here/lib/run_end.sh"
trap 'serve_stop_if_running; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset DISPLAY
# A port of its own: the events of a run are compared whole, and a driver serving at the
# same time on the default port (another test, another run) would add the port error.
mkdir -p "$work/config/dovrenik"
# shellcheck source=lib/reserve_port.sh
. "$here/lib/reserve_port.sh"
reserve_port || exit 1
printf '{"mcp_port":%d}' "$port" >"$work/config/dovrenik/settings.json"
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# save NAME CONTENT -> prints the new id
save() {
    local args line
    args=$(jq -cn --arg n "$1" --arg c "$2" '{name:$n,content:$c}')
    line=$("$driver" call save_script "$args") || fail "save_script $1: $line"
    jq -r '.id' <<<"${line#OK }"
}

# The library: newest first, limits of update, copies and folders.
first=$(save "最初" "PRINT one")
sleep 0.01
second=$(save "二番目" "PRINT two")
names=$("$driver" call list_scripts | sed 's/^OK //' | jq -c '[.[].name]')
[ "$names" = '["二番目","最初"]' ] || fail "list order: $names"
long_name=$(printf 'n%.0s' $(seq 1 201))
line=$("$driver" call update_script "{\"id\":\"$first\",\"name\":\"$long_name\"}")
[ "$line" = 'ERR "スクリプト名は 200 文字以内にしてください"' ] || fail "long name: $line"
line=$("$driver" call duplicate_script "{\"id\":\"$first\",\"lang\":\"ja\"}")
[ "$(jq -r .name <<<"${line#OK }")" = "最初 (コピー)" ] || fail "duplicate: $line"
line=$("$driver" call set_script_folder "{\"id\":\"$second\",\"folder\":\"\"}")
[ "$line" = "OK null" ] || fail "folder: $line"
line=$("$driver" call load_script "{\"id\":\"$second\"}")
[ "$(jq -c .folder <<<"${line#OK }")" = '""' ] || fail "folder kept: $line"
line=$("$driver" call load_script '{"id":"missing"}')
[ "$line" = 'ERR "スクリプトファイルの読み込みに失敗: missing"' ] || fail "missing: $line"

# A run that prints, loops and ends on an error: every event in order, one end.
runner=$(save "実行" $'PRINT hello\nLOOP 2\nPRINT tick\nEND\nERROR 終わり\nPRINT never')
serve_start
send "run_script {\"id\":\"$runner\",\"speed\":1,\"loopCount\":3}"
wait_for 'EVENT script_stopped "実行"' || fail "the run did not end: $(cat "$serve_out")"
serve_end
out=$(cat "$serve_out")
events=$(grep '^EVENT ' <<<"$out")
# Without a display the driver says first that there is no X display.
expected='EVENT x11_unavailable null
EVENT script_progress {"step":0,"total":4}
EVENT script_print "hello"
EVENT script_progress {"step":1,"total":4}
EVENT script_print "tick"
EVENT script_print "tick"
EVENT script_progress {"step":2,"total":4}
EVENT script_print "[ERROR] 終わり"
EVENT run_ended {"target_type":"script","status":"error"}
EVENT script_stopped "実行"'
[ "$events" = "$expected" ] || fail "run events: $out"
grep -qx '#1 OK null' <<<"$out" || fail "run answer: $out"

# Text that does not parse is answered line by line and starts nothing.
bad=$(save "壊れた" $'PRINT ok\nFOO\nPRINT ok\nPRINT ok\nWAIT x')
line=$("$driver" call run_script "{\"id\":\"$bad\",\"speed\":1,\"loopCount\":1}")
case "$line" in
    'ERR "行 2: '*'\n行 5: '*) ;;
    *) fail "parse errors: $line" ;;
esac

# A long wait is stopped; the run reports its end once and the flag follows.
waiting=$(save "待つ" $'WAIT 3600000\nPRINT never')
serve_start
send "run_script {\"id\":\"$waiting\",\"speed\":1,\"loopCount\":0}"
wait_for '#1 OK null' || fail "the run was not answered: $(cat "$serve_out")"
send "is_script_running"
wait_for '#2 OK true'
send "pause_script"
send "stop_script"
wait_for 'EVENT script_stopped "待つ"' || fail "the stop ended nothing: $(cat "$serve_out")"
send "is_script_running"
wait_for '#5 OK false'
serve_end
out=$(cat "$serve_out")
grep -qx '#2 OK true' <<<"$out" || fail "running: $out"
grep -qx '#5 OK false' <<<"$out" || fail "stopped: $out"
[ "$(grep -c '^EVENT script_stopped "待つ"$' <<<"$out")" = 1 ] || fail "one stopped event: $out"
[ "$(ended_as "$serve_out" 'EVENT script_stopped "待つ"')" = "script stopped" ] ||
    fail "the stopped run's end: $out"

# A run that goes through all its passes, and one that a stop ends between two of them.
done_id=$(save "終わる" $'PRINT pass\nWAIT 10')
passes_id=$(save "回る" $'WAIT 10')
serve_start
send "run_script {\"id\":\"$done_id\",\"speed\":1,\"loopCount\":3}"
wait_for 'EVENT script_stopped "終わる"' || fail "the finished run did not end: $(cat "$serve_out")"
send "run_script {\"id\":\"$passes_id\",\"speed\":1,\"loopCount\":0}"
wait_for '#2 OK null'
send "stop_script"
wait_for 'EVENT script_stopped "回る"' || fail "the endless run did not stop: $(cat "$serve_out")"
serve_end
[ "$(printed 'EVENT script_print "pass"')" = 3 ] || fail "passes: $(cat "$serve_out")"
[ "$(ended_as "$serve_out" 'EVENT script_stopped "終わる"')" = "script ok" ] ||
    fail "the finished run's end: $(cat "$serve_out")"
[ "$(ended_as "$serve_out" 'EVENT script_stopped "回る"')" = "script stopped" ] ||
    fail "the endless run's end: $(cat "$serve_out")"
grep -q 'never' <<<"$out" && fail "ran past the stop: $out"

# READ_FILE: a file of 20 MB is refused with its message; one of exactly 10 MiB is
# read whole (written back through WRITE_FILE and compared).
mkdir -p "$work/home"
export HOME="$work/home"
truncate -s 20M "$HOME/big.txt"
head -c 10485760 /dev/zero | tr '\0' 'a' >"$HOME/limit.txt"
files=$(save "ファイル" "READ_FILE $HOME/limit.txt t
WRITE_FILE $HOME/copy.txt t
READ_FILE $HOME/big.txt t
PRINT never")
serve_start
send "run_script {\"id\":\"$files\",\"speed\":1,\"loopCount\":1}"
wait_for 'EVENT script_stopped "ファイル"' || fail "the file run did not end: $(cat "$serve_out")"
serve_end
out=$(cat "$serve_out")
grep -qx "EVENT script_print \"\[ERROR\] READ_FILE: ファイルが上限（10MB）を超えているため読み込めません: $HOME/big.txt\"" <<<"$out" ||
    fail "big file: $out"
cmp -s "$HOME/limit.txt" "$HOME/copy.txt" || fail "10 MiB file not read whole"
grep -q 'never' <<<"$out" && fail "ran past the refused read: $out"
[ "$(ended_as "$serve_out" 'EVENT script_stopped "ファイル"')" = "script error" ] ||
    fail "the refused read's end: $out"

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "script_run: all passed"
