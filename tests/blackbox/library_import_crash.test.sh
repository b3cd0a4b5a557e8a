#!/usr/bin/env bash
# A driver killed (SIGKILL) at many moments of an import of 1,000 macros and 20 scripts:
# each moment is a state of the storage folder that a watcher waits for (the recovery file
# written, the first own macro gone, all gone, a temporary file pending, N new macro files,
# the first new script). The next start must show the whole old library or the whole new
# one, never less, and leave no recovery file. $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
export XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$work/bin" "$work/runtime" "$work/dialog"
base="$XDG_CONFIG_HOME/dovrenik"
cat >"$work/bin/zenity" <<FAKE
#!/bin/sh
cat "$work/dialog/answer"
FAKE
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH" WAYLAND_DISPLAY=wayland-test-none

# The old library (50 macros, 5 scripts) kept aside, and the backup to import.
python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
def macro(prefix, i):
    return {"version": 1, "id": f"{prefix}-0000-4000-8000-{i:012d}", "name": f"{prefix[:1]}{i}",
            "description": "", "created_at": "2025-05-05T05:05:05Z",
            "updated_at": "2025-05-05T05:05:05Z",
            "events": [{"type": "key_down", "delay": j, "vk": 65} for j in range(5)],
            "folder": None, "coord_origin": None}
def script(prefix, i):
    return {"id": f"{prefix}-0000-4000-8000-{i:012d}", "name": f"s{i}", "description": "",
            "content": "WAIT 1", "created_at": "2025-05-05T05:05:05Z",
            "updated_at": "2025-05-05T05:05:05Z", "folder": None}
old = f"{work}/old/dovrenik"
os.makedirs(f"{old}/macros"); os.makedirs(f"{old}/scripts")
for i in range(50):
    m = macro("aaaaaaaa", i)
    json.dump(m, open(f"{old}/macros/{m['id']}.json", "w"))
for i in range(5):
    s = script("cccccccc", i)
    json.dump(s, open(f"{old}/scripts/{s['id']}.json", "w"))
bundle = {"version": 1, "app": "dovrenik", "exported_at": "2026-01-01T00:00:00Z",
          "macros": [macro("bbbbbbbb", i) for i in range(1000)],
          "scripts": [script("dddddddd", i) for i in range(20)]}
json.dump(bundle, open(f"{work}/backup.json", "w"))
PY
printf '%s\n' "$work/backup.json" >"$work/dialog/answer"
# A first start lists the old files in their indexes.
mkdir -p "$XDG_CONFIG_HOME"
cp -a "$work/old/dovrenik" "$XDG_CONFIG_HOME/"
"$driver" call list_macros >/dev/null 2>&1
rm -rf "$work/old/dovrenik" && cp -a "$base" "$work/old/"

ids() {  # LIST_COMMAND: the sorted identifiers the driver lists
    "$driver" call "$1" 2>>"$work/start.err" | sed 's/^OK //' | jq -r '.[].id' | sort | tr '\n' ' '
}
old_macros=$(cd "$work/old/dovrenik/macros" && ls | grep -v index | sed 's/\.json$//' | sort | tr '\n' ' ')
old_scripts=$(cd "$work/old/dovrenik/scripts" && ls | grep -v index | sed 's/\.json$//' | sort | tr '\n' ' ')
new_macros=$(jq -r '.macros[].id' "$work/backup.json" | sort | tr '\n' ' ')
new_scripts=$(jq -r '.scripts[].id' "$work/backup.json" | sort | tr '\n' ' ')
new_with_old_macros=$(printf '%s\n' $old_macros $new_macros | sort | tr '\n' ' ')
new_with_old_scripts=$(printf '%s\n' $old_scripts $new_scripts | sort | tr '\n' ' ')

# Starts the import, kills the driver once MOMENT holds, and says "killed" or "finished".
import_and_kill() {  # MODE MOMENT
    python3 - "$driver" "$base" "$1" "$2" <<'PY'
import os, signal, subprocess, sys
driver, base, mode, moment = sys.argv[1:]
child = subprocess.Popen([driver, "call", "import_data", '{"mode":"%s"}' % mode],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def names(folder):
    try:
        return os.listdir(folder)
    except FileNotFoundError:
        return []
def holds():
    macros = names(f"{base}/macros")
    if moment == "recovery":
        return any(n.startswith("import-recovery-") for n in names(base))
    if moment == "first-deleted":
        return sum(n.startswith("aaaaaaaa") for n in macros) < 50
    if moment == "all-deleted":
        return not any(n.startswith("aaaaaaaa") for n in macros)
    if moment == "temporary":
        return any(n.endswith(".json.tmp") for n in macros)
    if moment.startswith("saved-"):
        return sum(n.startswith("bbbbbbbb") and n.endswith(".json") for n in macros) >= int(moment[6:])
    if moment == "scripts":
        return any(n.startswith("dddddddd") for n in names(f"{base}/scripts"))
    raise SystemExit("unknown moment " + moment)
while child.poll() is None:
    if holds():
        child.send_signal(signal.SIGKILL)
        child.wait()
        print("killed")
        sys.exit(0)
print("finished")
PY
}

killed_mid_way=0
while read -r mode moment; do
    rm -rf "$base" && cp -a "$work/old/dovrenik" "$XDG_CONFIG_HOME/"
    : >"$work/start.err"
    outcome=$(import_and_kill "$mode" "$moment")
    macros=$(ids list_macros)
    scripts=$(ids list_scripts)
    case "$mode" in
        replace) whole_new_macros=$new_macros whole_new_scripts=$new_scripts ;;
        *) whole_new_macros=$new_with_old_macros whole_new_scripts=$new_with_old_scripts ;;
    esac
    if [ "$macros" = "$old_macros" ] && [ "$scripts" = "$old_scripts" ]; then
        [ "$outcome" = killed ] && killed_mid_way=$((killed_mid_way + 1))
        [ "$outcome" = killed ] && ! grep -q '^\[import_data\] 中断されたインポートを取り消し' "$work/start.err" \
            && [ "$moment" != recovery ] && fail "$mode/$moment: restored without a line: $(cat "$work/start.err")"
    elif [ "$macros" != "$whole_new_macros" ] || [ "$scripts" != "$whole_new_scripts" ]; then
        fail "$mode/$moment ($outcome): $(echo $macros | wc -w) macros and $(echo $scripts | wc -w) scripts, neither library whole"
    fi
    echo "$mode/$moment: $outcome, then $(echo $macros | wc -w) macros and $(echo $scripts | wc -w) scripts"
    ls "$base" | grep -q '^import-recovery-' && fail "$mode/$moment: the start left a recovery file"
    ls "$base/macros" | grep -q '\.tmp$' && fail "$mode/$moment: a temporary file stayed"
done <<MOMENTS
replace recovery
replace first-deleted
replace all-deleted
replace temporary
replace saved-300
replace saved-900
replace scripts
merge saved-500
overwrite saved-500
MOMENTS
[ "$killed_mid_way" -ge 1 ] || fail "no kill landed before an import ended"

finish "an import killed at any moment leaves a whole library"
