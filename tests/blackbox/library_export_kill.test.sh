#!/usr/bin/env bash
# A driver killed (SIGKILL) while an export writes its hidden partial backup beside the
# chosen file: the partial file stays, and the next export to that folder removes it, with
# a line on standard error, while a file of the user's of the same name shape stays.
# $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
export XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$work/bin" "$work/runtime" "$work/out"
base="$XDG_CONFIG_HOME/dovrenik"
cat >"$work/bin/zenity" <<FAKE
#!/bin/sh
cat "$work/answer"
FAKE
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH" WAYLAND_DISPLAY=wayland-test-none

# A library of 30 MB, so that writing the backup takes a while.
python3 - "$base" <<'PY'
import json, os, sys
base = sys.argv[1]
os.makedirs(f"{base}/macros")
entries = []
for i in range(30):
    macro = {"version": 1, "id": f"aaaaaaaa-0000-4000-8000-{i:012d}", "name": f"m{i}",
             "description": "", "created_at": "2025-05-05T05:05:05Z",
             "updated_at": "2025-05-05T05:05:05Z",
             "events": [{"type": "mouse_move", "delay": j, "x": j, "y": i} for j in range(12000)],
             "folder": None, "coord_origin": None}
    json.dump(macro, open(f"{base}/macros/{macro['id']}.json", "w"))
    entries.append({"id": macro["id"], "name": macro["name"], "event_count": 12000,
                    "updated_at": macro["updated_at"], "folder": None})
json.dump({"version": 1, "entries": entries}, open(f"{base}/macros/index.json", "w"))
PY

# Starts an export to $work/out/backup.json and kills the driver once its hidden sibling
# holds more than the opening of a backup; says "killed" or "finished".
export_and_kill() {
    printf '%s\n' "$work/out/backup.json" >"$work/answer"
    python3 - "$driver" "$work/out" <<'PY'
import os, signal, subprocess, sys
driver, out = sys.argv[1:]
child = subprocess.Popen([driver, "call", "export_data", "{}"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
def writing():
    for name in os.listdir(out):
        if name.startswith(".backup.json.") and name.endswith(".tmp"):
            try:
                if os.stat(os.path.join(out, name)).st_size > 4096:
                    return True
            except FileNotFoundError:
                pass
    return False
while child.poll() is None:
    if writing():
        child.send_signal(signal.SIGKILL)
        child.wait()
        print("killed")
        sys.exit(0)
print("finished")
PY
}

killed=""
for _ in $(seq 1 40); do
    [ "$(export_and_kill)" = killed ] && killed=yes && break
done
[ -n "$killed" ] || fail "no kill landed while an export was writing"
partial=$(cd "$work/out" && ls -A | grep -E '^\.backup\.json\.[A-Za-z0-9]{6}\.tmp$')
[ -n "$partial" ] || fail "the killed export left nothing: $(ls -A "$work/out")"
printf 'the user'"'"'s own notes' >"$work/out/.notes.json.Ab12Cd.tmp"

printf '%s\n' "$work/out/second.json" >"$work/answer"
line=$("$driver" call export_data '{}' 2>"$work/err")
[ "$line" = "OK {\"path\":\"$work/out/second.json\",\"macro_count\":30,\"script_count\":0}" ] \
    || fail "second export: $line $(cat "$work/err")"
for name in $partial; do
    grep -qxF "[export_data] 書きかけのまま残っていたバックアップを削除しました: $work/out/$name" "$work/err" \
        || fail "no line for $name: $(cat "$work/err")"
done
left=$(cd "$work/out" && ls -A | sort | tr '\n' ' ')
case "$left" in
    ".notes.json.Ab12Cd.tmp second.json " | ".notes.json.Ab12Cd.tmp backup.json second.json ") ;;
    *) fail "left in the folder: $left" ;;
esac
[ "$(jq '.macros | length' "$work/out/second.json")" = 30 ] || fail "second backup is not whole"

finish "a killed export's partial backup is removed by the next export"
