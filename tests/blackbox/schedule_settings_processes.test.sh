#!/usr/bin/env bash
# Schedules and settings edited by several processes at once through the test driver: no
# process undoes another's edit, and a long-running one (as the app) sees and keeps what
# others saved. $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
base="$XDG_CONFIG_HOME/dovrenik"
mkdir -p "$base"
# Long-running drivers start the MCP server; give them a port of their own.
printf '{"mcp_port":%d}' $((41000 + RANDOM % 2000)) >"$base/settings.json"

create() {  # NAME
    printf 'create_schedule {"input":{"name":"%s","target_type":"macro","target_id":"m","trigger_type":"interval","interval_secs":3600,"speed":1,"loop_count":1}}\n' "$1"
}

# Four processes, each 30 schedules and one setting of its own, all at once.
settings=('set_record_hotkey {"key":"F2"}' 'set_play_hotkey {"key":"F3"}'
    'set_pause_hotkey {"key":"F4"}' 'set_mouse_move_interval {"ms":25}')
pids=()
for p in 0 1 2 3; do
    {
        for i in $(seq 1 15); do create "p$p-$i"; done
        echo "${settings[$p]}"
        for i in $(seq 16 30); do create "p$p-$i"; done
    } | "$driver" serve >"$work/serve$p.out" 2>/dev/null &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
for p in 0 1 2 3; do
    [ "$(grep -c '^#[0-9]* OK' "$work/serve$p.out")" = 31 ] || fail "process $p: $(grep -v ' OK' "$work/serve$p.out" | head -2)"
done
file="$base/schedules.json"
[ "$(jq length "$file")" = 120 ] || fail "schedules.json holds $(jq length "$file") of 120"
[ "$(jq -r '.[].name' "$file" | sort -u | wc -l)" = 120 ] || fail "names are not the 120 created"
jq -e '.record_hotkey == "F2" and .play_hotkey == "F3" and .pause_hotkey == "F4" and .mouse_move_interval_ms == 25' \
    "$base/settings.json" >/dev/null || fail "settings lost an edit: $(cat "$base/settings.json")"

# A long-running process keeps what others save meanwhile, and lists it.
mkfifo "$work/app.in"
"$driver" serve <"$work/app.in" >"$work/app.out" 2>/dev/null &
app=$!
exec 3>"$work/app.in"
answered() {  # COUNT: wait for that many answers from the long-running process (2 min at most)
    for _ in $(seq 1 1200); do
        [ "$(grep -c '^#[0-9]* ' "$work/app.out")" -ge "$1" ] && return 0
        sleep 0.1
    done
    fail "long-running process gave no answer $1"
}
create app-1 >&3
echo 'set_find_image_threshold {"threshold":0.5}' >&3
answered 2
"$driver" call create_schedule "$(create other | cut -d' ' -f2-)" >/dev/null || fail "other create"
"$driver" call set_relative_coords_mode '{"enabled":true}' >/dev/null || fail "other setting"
other_id=$(jq -r '.[] | select(.name == "other") | .id' "$file")
create app-2 >&3
echo 'set_pause_hotkey {"key":"F7"}' >&3
echo 'list_schedules' >&3
answered 5
"$driver" call set_schedule_enabled "{\"id\":\"$other_id\",\"enabled\":false}" >/dev/null || fail "other disable"
echo "delete_schedule {\"id\":\"$(jq -r '.[0].id' "$file")\"}" >&3
exec 3>&-
wait "$app"
grep -q '^#5 OK .*"name":"other"' "$work/app.out" || fail "the long-running process does not list the other's schedule"
names=$(jq -r '.[].name' "$file" | grep -v '^p' | sort | tr '\n' ' ')
[ "$names" = "app-1 app-2 other " ] || fail "schedules after both: [$names]"
[ "$(jq -r '.[] | select(.name == "other") | .enabled' "$file")" = false ] || fail "the other's disable was undone"
[ "$(jq length "$file")" = 122 ] || fail "file holds $(jq length "$file") of 122"
jq -e '.find_image_threshold == 0.5 and .use_relative_coords == true and .pause_hotkey == "F7" and .record_hotkey == "F2"' \
    "$base/settings.json" >/dev/null || fail "settings after both: $(cat "$base/settings.json")"

finish "schedules and settings across processes: all checks passed"
