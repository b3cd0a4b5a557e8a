#!/usr/bin/env bash
# What start-up does to the storage folder, through the test driver: a base folder open to
# others is narrowed to its owner (the configuration folder above it is not), files are
# written owner-only, and a store left inconsistent by a crash is reconciled: index entries
# without a file dropped, item files without an entry added, temporary files removed, each
# with a line on standard error. $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
base="$XDG_CONFIG_HOME/dovrenik"
mode() { stat -c %a "$1"; }

mkdir -p "$base/macros" "$base/scripts" "$base/images"
chmod 0755 "$XDG_CONFIG_HOME" "$base"
umask 022

M1=aaaaaaaa-0000-4000-8000-000000000001  # listed, file present
M2=aaaaaaaa-0000-4000-8000-000000000002  # listed, file gone (a ghost)
M3=aaaaaaaa-0000-4000-8000-000000000003  # file present, not listed (an orphan)
M4=aaaaaaaa-0000-4000-8000-000000000004  # not listed, file does not parse: left alone
S1=cccccccc-0000-4000-8000-000000000001  # script orphan
macro() {  # ID NAME UPDATED_AT
    printf '{"version":1,"id":"%s","name":"%s","description":"","created_at":"2025-01-01T00:00:00Z","updated_at":"%s","events":[{"type":"wait","delay":5}],"folder":null,"coord_origin":null}' \
        "$1" "$2" "$3" >"$base/macros/$1.json"
}
macro "$M1" one 2025-01-01T00:00:01Z
macro "$M3" three 2025-01-01T00:00:03Z
printf '{"version":1,"id":' >"$base/macros/$M4.json"
printf '{"version":1,"entries":[{"id":"%s","name":"two","event_count":0,"updated_at":"2025-01-01T00:00:02Z","folder":null},{"id":"%s","name":"one","event_count":1,"updated_at":"2025-01-01T00:00:01Z","folder":null}]}' \
    "$M2" "$M1" >"$base/macros/index.json"
printf '{"id":"%s","name":"s","description":"","content":"WAIT 1","created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z","folder":null}' \
    "$S1" >"$base/scripts/$S1.json"
for leftover in "macros/$M1.json.tmp" macros/index.json.tmp scripts/index.json.tmp \
    schedules.json.tmp settings.json.tmp execution_log.json.tmp images/shot.png.tmp; do
    printf 'partial' >"$base/$leftover"
done
printf 'keep' >"$base/notes.tmp"

line=$("$driver" call list_macros 2>"$work/err")
[ "$(printf '%s' "${line#OK }" | jq -c '[.[].id]')" = "[\"$M3\",\"$M1\"]" ] || fail "listed after start-up: $line"
for want in "[macro_store] ファイルのないインデックス項目を削除しました: $M2" \
    "[macro_store] インデックスにないマクロファイルを追加しました: $M3" \
    "[script_store] インデックスにないスクリプトファイルを追加しました: $S1" \
    "[macro_store] 残っていた一時ファイルを削除しました: $base/macros/$M1.json.tmp" \
    "[storage] 残っていた一時ファイルを削除しました: $base/schedules.json.tmp" \
    "[image_store] 残っていた一時ファイルを削除しました: $base/images/shot.png.tmp"; do
    grep -qxF -- "$want" "$work/err" || fail "no line [$want] in: $(cat "$work/err")"
done
grep -q "$M4" "$work/err" && fail "the unparsable item was reported as added"
[ -e "$base/macros/$M4.json" ] || fail "the unparsable item file was removed"
left=$(cd "$base" && find . -name '*.tmp' | sort | tr '\n' ' ')
[ "$left" = "./notes.tmp " ] || fail "temporary files left: $left"
line=$("$driver" call list_scripts 2>/dev/null)
[ "$(printf '%s' "${line#OK }" | jq -r '.[0].id')" = "$S1" ] || fail "script orphan not listed: $line"
# A consistent store is left as it is, silently.
before=$(sha256sum "$base/macros/index.json")
"$driver" call list_macros >/dev/null 2>"$work/err"
[ -s "$work/err" ] && fail "second start printed: $(cat "$work/err")"
[ "$(sha256sum "$base/macros/index.json")" = "$before" ] || fail "a consistent index was rewritten"

# The base folder is narrowed, the configuration folder above it is not.
[ "$(mode "$base")" = 700 ] || fail "base folder mode $(mode "$base")"
[ "$(mode "$XDG_CONFIG_HOME")" = 755 ] || fail "configuration folder changed to $(mode "$XDG_CONFIG_HOME")"

# Everything written under it is owner-only, also a file that existed wider before.
chmod 0644 "$base/macros/$M1.json"
"$driver" call rename_macro "{\"id\":\"$M1\",\"name\":\"renamed\"}" >/dev/null 2>&1
"$driver" call set_mcp_port '{"port":40001}' >/dev/null 2>&1
"$driver" call add_log_entry '{"name":"n","targetType":"macro","status":"ok"}' >/dev/null 2>&1
"$driver" call create_schedule '{"input":{"name":"s","target_type":"macro","target_id":"m","trigger_type":"interval","interval_secs":60,"speed":1,"loop_count":1}}' >/dev/null 2>&1
png='iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEUlEQVR4nGP4z8DwH4QZYAwAR8oH+WdZbrcAAAAASUVORK5CYII='
"$driver" call save_image_region "{\"pngBase64\":\"$png\",\"cropX\":0,\"cropY\":0,\"cropW\":1,\"cropH\":1,\"name\":\"crop\"}" >"$work/out" 2>&1
[ "$(cat "$work/out")" = "OK null" ] || fail "save_image_region: $(cat "$work/out")"
for file in "macros/$M1.json" macros/index.json settings.json execution_log.json schedules.json images/crop.png; do
    [ "$(mode "$base/$file")" = 600 ] || fail "$file has mode $(mode "$base/$file")"
done

finish "storage start-up: all checks passed"
