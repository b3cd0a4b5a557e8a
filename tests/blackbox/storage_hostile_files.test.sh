#!/usr/bin/env bash
# What another process of the same user can put in the storage folder, through the test
# driver: a link to /dev/zero or a 1 GiB file in place of schedules.json (the driver stays
# small, its memory read from /proc), a pipe in place of scripts/index.json (every call is
# answered, and SIGTERM ends the driver), a folder there (a failed save leaves no file,
# nothing comes back after a restart), and an index that does not parse (kept aside as
# index.json.bad-STAMP beside the rebuilt one). The driver runs under an address-space
# cap, so that a fault cannot take the machine's memory. $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/serve.sh
. "$(dirname "$0")/lib/serve.sh"
trap 'serve_stop_if_running; rm -rf "$work"' EXIT
base="$XDG_CONFIG_HOME/dovrenik"
mkdir -p "$base" "$work/bin"

real_driver=$driver
cat >"$work/bin/capped-driver" <<CAPPED
#!/bin/sh
ulimit -v $((2 * 1024 * 1024))
exec "$real_driver" "\$@"
CAPPED
chmod +x "$work/bin/capped-driver"
driver="$work/bin/capped-driver"

# The peak resident size of the running driver, in kB.
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$serve_pid/status"; }
small_kb=$((256 * 1024))
answers() { grep -c '^#[0-9]* ' "$serve_out"; }
all_answered() { [ "$(answers)" -ge "$1" ]; }

schedule='{"input":{"name":"s","target_type":"macro","target_id":"m","trigger_type":"interval","interval_secs":60,"speed":1,"loop_count":1}}'

# A file that never ends, and one of 1 GiB, in place of schedules.json.
for hostile in zero large; do
    rm -rf "$base" && mkdir -p "$base"
    if [ $hostile = zero ]; then
        ln -s /dev/zero "$base/schedules.json"
    else
        truncate -s 1G "$base/schedules.json"
    fi
    serve_start
    send "list_schedules"
    send "create_schedule $schedule"
    eventually all_answered 2 || fail "$hostile: unanswered: $(cat "$serve_out")"
    grep -qx '#1 OK \[\]' "$serve_out" || fail "$hostile: list_schedules: $(cat "$serve_out")"
    grep -q '^#2 OK {' "$serve_out" || fail "$hostile: create_schedule: $(cat "$serve_out")"
    [ "$(peak_kb)" -lt $small_kb ] || fail "$hostile: the driver grew to $(peak_kb) kB"
    serve_end
    grep -qF "スケジュール読み込みエラー: " "$serve_err" || fail "$hostile: no start-up line: $(cat "$serve_err")"
    [ "$(jq length "$base/schedules.json")" = 1 ] || fail "$hostile: schedules.json: $(head -c 200 "$base/schedules.json")"
    aside=$(find "$base" -maxdepth 1 -name 'schedules.json.bad-*')
    if [ $hostile = large ]; then
        [ "$(stat -c %s "$aside" 2>/dev/null)" = 1073741824 ] || fail "large: not kept aside whole: [$aside]"
    else
        [ -z "$aside" ] || fail "zero: a link was kept aside: $aside"
    fi
done

# A pipe in place of scripts/index.json: nothing waits on it, not even start-up, so every
# call is answered with what is wrong, far more calls than the pool has threads, and
# SIGTERM ends the driver as usual.
rm -rf "$base" && mkdir -p "$base/scripts"
mkfifo "$base/scripts/index.json"
refusal="ERR \"通常のファイルではないため読み込めません: $base/scripts/index.json\""
serve_start
send "list_scripts"
send 'save_script {"name":"a","content":"WAIT 1"}'
for _ in $(seq 1 100); do send "list_scripts"; done
eventually all_answered 102 || fail "pipe: $(answers) of 102 calls answered"
refused=$(sed -n 's/^#[0-9]* //p' "$serve_out" | grep -c -xF -- "$refusal")
[ "$refused" = 102 ] || fail "pipe: $refused refusals: $(grep '^#' "$serve_out" | sort -u -k2 | head -3)"
[ "$(ls "$base/scripts")" = index.json ] || fail "pipe: the failed save left: $(ls "$base/scripts")"
kill -TERM "$serve_pid"
ended() { ! kill -0 "$serve_pid" 2>/dev/null; }
if eventually ended; then
    wait "$serve_pid"
    status=$?
    [ $status = 0 ] || fail "pipe: exit $status after SIGTERM"
else
    fail "pipe: SIGTERM did not end the driver"
    kill -KILL "$serve_pid"
fi
exec {serve_fd}>&-
serve_fd="" serve_pid=""

# A folder in place of scripts/index.json: a save that fails leaves no file, for a new
# script and for an existing one, and a restart has nothing to repair.
rm -rf "$base" && mkdir -p "$base"
line=$("$driver" call save_script '{"name":"kept","content":"WAIT 1"}' 2>/dev/null)
kept=$(printf '%s' "${line#OK }" | jq -r .id)
before=$(sha256sum "$base/scripts/$kept.json")
mv "$base/scripts/index.json" "$work/index.json" && mkdir "$base/scripts/index.json"
expect save_script '{"name":"new","content":"WAIT 1"}' 'ERR "Is a directory"' 2>/dev/null
expect update_script "{\"id\":\"$kept\",\"name\":\"changed\",\"content\":\"WAIT 2\"}" 'ERR "Is a directory"' 2>/dev/null
[ "$(ls "$base/scripts" | tr '\n' ' ')" = "$kept.json index.json " ] || fail "folder: left: $(ls "$base/scripts")"
[ "$(sha256sum "$base/scripts/$kept.json")" = "$before" ] || fail "folder: the existing script changed"
rmdir "$base/scripts/index.json" && mv "$work/index.json" "$base/scripts/index.json"
line=$("$driver" call list_scripts 2>"$work/err")
[ "$(printf '%s' "${line#OK }" | jq -r '[.[].name] | join(",")')" = kept ] || fail "restart lists: $line"
[ -s "$work/err" ] && fail "restart repaired: $(cat "$work/err")"

# An index that does not parse is kept aside, and the rebuilt one lists every script.
printf 'not json' >"$base/scripts/index.json"
line=$("$driver" call save_script '{"name":"third","content":"WAIT 1"}' 2>/dev/null)
[ "${line#OK \{}" != "$line" ] || fail "save over a damaged index: $line"
aside=$(find "$base/scripts" -name 'index.json.bad-*')
[ "$(cat "$aside" 2>/dev/null)" = "not json" ] || fail "damaged index not kept aside: [$aside]"
line=$("$driver" call list_scripts 2>/dev/null)
[ "$(printf '%s' "${line#OK }" | jq -r '[.[].name] | sort | join(",")')" = kept,third ] || fail "rebuilt index lists: $line"

finish "hostile storage files: all checks passed"
