#!/usr/bin/env bash
# Backup export and import through the test driver, with a fake `zenity` on PATH and no
# session bus (so no portal): the dialogs' arguments (title and filter in the caller's
# language, starting in the home folder; `kdialog` where zenity is missing), cancel answering null, the written
# document, every import refusal leaving the store byte-identical, merge counting skipped
# items, a replace round trip, and a replace whose save fails half-way.
# $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
export XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS
export HOME="$work/home"
mkdir -p "$work/bin" "$work/runtime" "$work/out" "$work/dialog" "$HOME"
base="$XDG_CONFIG_HOME/dovrenik"

# The fake dialog answers what the test put in $work/dialog and records its arguments.
cat >"$work/bin/zenity" <<FAKE
#!/bin/sh
printf '%s\n' "\$@" >"$work/dialog/arguments"
[ -f "$work/dialog/answer" ] && cat "$work/dialog/answer"
[ -f "$work/dialog/stderr" ] && cat "$work/dialog/stderr" >&2
exit \$(cat "$work/dialog/code")
FAKE
chmod +x "$work/bin/zenity"
export PATH="$work/bin:$PATH"
# A display name for the dialog to go to; the fake dialog never opens it.
export WAYLAND_DISPLAY=wayland-test-none

choose() { printf '%s\n' "$1" >"$work/dialog/answer"; echo 0 >"$work/dialog/code"; }
cancel() { rm -f "$work/dialog/answer"; echo 1 >"$work/dialog/code"; }

expect() {  # NAME ARGS EXPECTED_LINE
    local line
    line=$("$driver" call "$1" "$2" 2>>"$work/stderr")
    [ "$line" = "$3" ] || fail "$1 $2: [$line], want [$3]"
}
snapshot() { (cd "$base" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

seed_macro() {  # ID NAME
    mkdir -p "$base/macros"
    printf '{"version":1,"id":"%s","name":"%s","description":"","created_at":"2025-05-05T05:05:05.5Z","updated_at":"2025-05-05T05:05:05Z","events":[{"type":"key_down","delay":3,"vk":65}],"folder":null,"coord_origin":null}' \
        "$1" "$2" >"$base/macros/$1.json"
    "$driver" call rename_macro "{\"id\":\"$1\",\"name\":\"$2\"}" >/dev/null || fail "seed $1"
}
seed_script() {  # ID NAME
    mkdir -p "$base/scripts"
    printf '{"id":"%s","name":"%s","description":"","content":"WAIT 1","created_at":"2025-05-05T05:05:05Z","updated_at":"2025-05-05T05:05:05Z","folder":null}' \
        "$1" "$2" >"$base/scripts/$1.json"
    printf '{"entries":[{"id":"%s","name":"%s","updated_at":"2025-05-05T05:05:05Z","folder":null}]}' \
        "$1" "$2" >"$base/scripts/index.json"
}

A=aaaaaaaa-0000-4000-8000-000000000001
B=bbbbbbbb-0000-4000-8000-000000000002
S=cccccccc-0000-4000-8000-000000000003
X=dddddddd-0000-4000-8000-000000000004
backup="$work/out/backup.json"

# Cancelling either dialog answers null and writes nothing.
cancel
expect export_data '{}' 'OK null'
[ -z "$(ls "$work/out")" ] || fail "a cancelled export wrote a file"
grep -qx -- '--save' "$work/dialog/arguments" || fail "export dialog is not a save dialog"
grep -qx -- '--confirm-overwrite' "$work/dialog/arguments" || fail "export dialog does not confirm overwriting"
grep -qx -- '--file-filter=dovrenik バックアップ | \*.json' "$work/dialog/arguments" || fail "export filter: $(cat "$work/dialog/arguments")"
grep -Eqx -- "--filename=$HOME/dovrenik_backup_[0-9]{8}_[0-9]{6}\\.json" "$work/dialog/arguments" || fail "export name: $(cat "$work/dialog/arguments")"
grep -qx -- '--title=バックアップをエクスポート' "$work/dialog/arguments" || fail "export title"
expect import_data '{"mode":"merge"}' 'OK null'
grep -qx -- '--save' "$work/dialog/arguments" && fail "import dialog is a save dialog"
grep -qx -- '--file-filter=dovrenik バックアップ | \*.json' "$work/dialog/arguments" || fail "import filter"
grep -qx -- '--title=バックアップをインポート' "$work/dialog/arguments" || fail "import title"
grep -qx -- "--filename=$HOME/" "$work/dialog/arguments" || fail "import does not start at home: $(cat "$work/dialog/arguments")"
# The page's own texts, when it gives them.
expect export_data '{"title":"Export backup","filterLabel":"dovrenik backup"}' 'OK null'
grep -qx -- '--title=Export backup' "$work/dialog/arguments" || fail "given export title"
grep -qx -- '--file-filter=dovrenik backup | \*.json' "$work/dialog/arguments" || fail "given export filter"
expect import_data '{"mode":"merge","title":"Import backup","filterLabel":"dovrenik backup"}' 'OK null'
grep -qx -- '--title=Import backup' "$work/dialog/arguments" || fail "given import title"
expect import_data '{"mode":"merge","title":7}' 'ERR "invalid args `title` for command `import_data`: invalid type: integer `7`, expected a string"'

# Without zenity on the search path, kdialog asks, with the same texts and folder.
mkdir -p "$work/kbin"
cat >"$work/kbin/kdialog" <<FAKE
#!/bin/sh
printf '%s\n' "\$@" >"$work/dialog/kdialog-arguments"
[ -f "$work/dialog/answer" ] && /bin/cat "$work/dialog/answer"
exit \$(/bin/cat "$work/dialog/code")
FAKE
chmod +x "$work/kbin/kdialog"
line=$(PATH="$work/kbin" "$driver" call export_data '{"title":"Export backup","filterLabel":"dovrenik backup"}' 2>/dev/null)
[ "$line" = 'OK null' ] || fail "kdialog export cancel: [$line]"
want_save=$(printf -- '--title\nExport backup\n--getsavefilename\n%s/dovrenik_backup_' "$HOME")
case "$(cat "$work/dialog/kdialog-arguments")" in
    "$want_save"*".json
dovrenik backup (*.json)") ;;
    *) fail "kdialog save arguments: $(cat "$work/dialog/kdialog-arguments")" ;;
esac
choose "$work/out/picked.json"
printf '{"version":1,"app":"dovrenik","exported_at":"2025-05-05T05:05:05Z","macros":[],"scripts":[]}' >"$work/out/picked.json"
line=$(PATH="$work/kbin" "$driver" call import_data '{"mode":"merge"}' 2>/dev/null)
[ "$line" = 'OK {"macro_count":0,"script_count":0,"skipped":0}' ] || fail "kdialog import: [$line]"
[ "$(cat "$work/dialog/kdialog-arguments")" = "$(printf -- '--title\nバックアップをインポート\n--getopenfilename\n%s\ndovrenik バックアップ (*.json)' "$HOME")" ] \
    || fail "kdialog open arguments: $(cat "$work/dialog/kdialog-arguments")"
rm -f "$work/out/picked.json"
cancel
# A dialog that could not be shown is an error, not a cancel; a cancel's toolkit chatter
# on standard error is still a cancel.
no_dialog='ERR "ファイルダイアログを表示できませんでした（デスクトップポータルも zenity も kdialog も使用できません）"'
printf '(zenity:4242): Gtk-WARNING **: 10:00:00.000: cannot open display: :77\n' >"$work/dialog/stderr"
expect export_data '{}' "$no_dialog"
expect import_data '{"mode":"merge"}' "$no_dialog"
printf 'Gtk-Message: 10:00:00.000: GtkDialog mapped without a transient parent. This is discouraged.\n' >"$work/dialog/stderr"
expect import_data '{"mode":"merge"}' 'OK null'
rm -f "$work/dialog/stderr" "$work/dialog/arguments"
line=$(WAYLAND_DISPLAY= "$driver" call export_data '{}' 2>/dev/null)
[ "$line" = "$no_dialog" ] || fail "export without any display: [$line]"
[ -e "$work/dialog/arguments" ] && fail "zenity was run without a display"
echo 2 >"$work/dialog/code"
expect import_data '{"mode":"merge"}' "$no_dialog"
cancel
[ -z "$(ls "$work/out")" ] || fail "a failed dialog wrote a file"
expect import_data '{}' 'ERR "invalid args `mode` for command `import_data`: command import_data missing required key mode"'

# An empty library exports empty lists.
choose "$backup"
line=$("$driver" call export_data '{}')
[ "$line" = "OK {\"path\":\"$backup\",\"macro_count\":0,\"script_count\":0}" ] || fail "empty export: $line"
jq -e '.version == 1 and .app == "dovrenik" and .macros == [] and .scripts == [] and (.exported_at | endswith("Z"))' "$backup" >/dev/null \
    || fail "empty backup: $(cat "$backup")"
grep -q '"macros": \[\],' "$backup" || fail "empty list not written as []"

seed_macro "$A" alpha
seed_macro "$B" beta
seed_script "$S" script
expect export_data '{}' "OK {\"path\":\"$backup\",\"macro_count\":2,\"script_count\":1}"
[ "$(jq -c '[.macros[].id]' "$backup")" = "[\"$B\",\"$A\"]" ] || fail "macros not in index order"
[ "$(jq -c '.macros[1]' "$backup")" = "$(jq -c . "$base/macros/$A.json")" ] || fail "exported macro differs from its file"
[ "$(ls -a "$work/out" | grep -c tmp)" = 0 ] || fail "export left a temporary file"

# A macro file that went missing is dropped from the index at the next start, with a line
# naming it, so the export carries the rest; the file put back is listed again.
mv "$base/macros/$A.json" "$work/aside.json"
choose "$work/partial.json"
line=$("$driver" call export_data '{}' 2>"$work/err")
[ "$line" = "OK {\"path\":\"$work/partial.json\",\"macro_count\":1,\"script_count\":1}" ] || fail "export after a lost file: $line"
grep -qx "\[macro_store\] ファイルのないインデックス項目を削除しました: $A" "$work/err" || fail "no ghost line: $(cat "$work/err")"
mv "$work/aside.json" "$base/macros/$A.json"
"$driver" call list_macros >/dev/null 2>"$work/err"
grep -qx "\[macro_store\] インデックスにないマクロファイルを追加しました: $A" "$work/err" || fail "no orphan line: $(cat "$work/err")"
[ "$(jq -c '[.entries[].id]' "$base/macros/index.json")" = "[\"$B\",\"$A\"]" ] || fail "index after the file came back"
choose "$backup"

# Every refusal leaves the store byte-identical.
make_bad() {  # NAME JQ_FILTER
    jq "$2" "$backup" >"$work/out/$1.json"
}
make_bad wrong_app '.app = "other" | .version = 2'
make_bad version2 '.version = 2'
make_bad bad_macro_id '.macros[1].id = "zzzzzzzz-0000-4000-8000-000000000001"'
make_bad bad_script_id '.scripts[0].id = "'"$S"'-1"'
make_bad many_macros '.macros = [range(100001) as $i | .macros[0] | .id = ("aaaaaaaa-0000-4000-8000-" + ("000000000000" + ($i|tostring))[-12:])]'
printf '\xEF\xBB\xBF' | cat - "$backup" >"$work/out/bom.json"
printf '{"app":"\xE9"}' >"$work/out/latin1.json"
truncate -s 1073741825 "$work/out/huge.json"
mkfifo "$work/out/pipe.json"
before=$(snapshot)
while IFS='|' read -r file mode answer; do
    choose "$work/out/$file"
    expect import_data "{\"mode\":\"$mode\"}" "$answer"
    [ "$(snapshot)" = "$before" ] || fail "refused import of $file changed the store"
done <<TABLE
missing.json|replace|ERR "ファイル情報の取得に失敗しました"
huge.json|replace|ERR "ファイルサイズが上限（1024MB）を超えています（1024MB）"
pipe.json|replace|ERR "通常のファイルではないため読み込めません"
latin1.json|replace|ERR "Invalid UTF-8 text"
wrong_app.json|replace|ERR "このファイルは dovrenik のバックアップではありません"
version2.json|merge|ERR "バックアップファイルのバージョン (2) がサポートされていません（対応: 1）"
many_macros.json|replace|ERR "バックアップに含まれるマクロ数が上限（100000件）を超えています"
bad_macro_id.json|replace|ERR "不正なマクロ ID が含まれています: 'zzzzzzzz-0000-4000-8000-000000000001'"
bad_script_id.json|merge|ERR "不正なスクリプト ID が含まれています: '$S-1'"
TABLE
choose "$work/out/bom.json"
line=$("$driver" call import_data '{"mode":"replace"}')
case "$line" in 'ERR "ファイルの解析に失敗しました: '*' at line 1 column '*) ;; *) fail "BOM: $line" ;; esac
[ "$(snapshot)" = "$before" ] || fail "refused import of bom.json changed the store"

# Merge into the same library skips everything; after a deletion it brings back one.
choose "$backup"
expect import_data '{"mode":"merge"}' 'OK {"macro_count":0,"script_count":0,"skipped":3}'
expect delete_macro "{\"id\":\"$A\"}" 'OK null'
expect import_data '{"mode":"merge"}' 'OK {"macro_count":1,"script_count":0,"skipped":2}'
[ "$(jq -c '.events' "$base/macros/$A.json")" = '[{"type":"key_down","delay":3,"vk":65}]' ] || fail "merged macro content"
expect import_data '{"mode":"overwrite"}' 'OK {"macro_count":2,"script_count":1,"skipped":0}'

# Replace into an empty library brings back identifiers, content and created_at.
rm -rf "$base"
expect import_data '{"mode":"replace"}' 'OK {"macro_count":2,"script_count":1,"skipped":0}'
[ "$(jq -r '.created_at' "$base/macros/$A.json")" = "2025-05-05T05:05:05.500Z" ] || fail "created_at not kept"
[ "$(jq -r '.content' "$base/scripts/$S.json")" = "WAIT 1" ] || fail "script content not kept"
ls "$base" | grep -q '^import-recovery-' && fail "a successful replace left its recovery file"

# A replace whose save fails half-way puts the library back as it was.
expect delete_macro "{\"id\":\"$B\"}" 'OK null'
jq ".macros += [.macros[0] | .id = \"$X\"]" "$backup" >"$work/out/with_x.json"
mkdir -p "$base/macros/$X.json.tmp/blocker"
choose "$work/out/with_x.json"
expect import_data '{"mode":"replace"}' 'ERR "インポートに失敗しました（元のデータを復元しました）: マクロ一時ファイルの書き込みに失敗しました"'
[ "$(jq -c '[.entries[].id]' "$base/macros/index.json")" = "[\"$A\"]" ] || fail "restored index: $(cat "$base/macros/index.json")"
[ -e "$base/macros/$B.json" ] && fail "an imported macro stayed after the rollback"
[ "$(jq -c '[.entries[].id]' "$base/scripts/index.json")" = "[\"$S\"]" ] || fail "restored scripts"
ls "$base" | grep -q '^import-recovery-' && fail "a complete rollback left its recovery file"
grep -q '^\[import_data\] インポート失敗。ロールバックを試みます: ' "$work/stderr" || fail "no rollback line on standard error"

# When the restore itself fails, the answer says so and names the recovery file. (A folder
# holds the name that deleting and writing back the old macro both go through.)
mkdir -p "$base/macros/$A.json.tmp/blocker"
line=$("$driver" call import_data '{"mode":"replace"}' 2>/dev/null)
recovery=$(ls "$base" | grep '^import-recovery-' | head -1)
[ -n "$recovery" ] || fail "no recovery file after an incomplete restore"
[ "$line" = "ERR \"インポートに失敗しました（元のデータの復元にも失敗しました。復元用ファイル: $base/$recovery）: マクロファイルの削除に失敗しました\"" ] \
    || fail "incomplete restore: $line"
[ "$(jq -c '[.macros[].id]' "$base/$recovery" 2>/dev/null)" = "[\"$A\"]" ] || fail "recovery file content"

# A library of 1,001 macros is exported and restored whole.
rm -rf "$base"
mkdir -p "$base/macros"
mkdir -p "$work/many"
for i in $(seq 1 1001); do
    id=$(printf 'eeeeeeee-0000-4000-8000-%012d' "$i")
    printf '{"version":1,"id":"%s","name":"m%d","description":"","created_at":"2025-05-05T05:05:05Z","updated_at":"2025-05-05T05:05:05Z","events":[{"type":"wait","delay":%d}],"folder":null,"coord_origin":null}' \
        "$id" "$i" "$i" >"$base/macros/$id.json"
done
choose "$work/many/backup.json"
line=$("$driver" call export_data '{}' 2>/dev/null)
[ "$line" = "OK {\"path\":\"$work/many/backup.json\",\"macro_count\":1001,\"script_count\":0}" ] || fail "export of 1,001: $line"
rm -rf "$base"
expect import_data '{"mode":"replace"}' 'OK {"macro_count":1001,"script_count":0,"skipped":0}'
[ "$(jq '.entries | length' "$base/macros/index.json")" = 1001 ] || fail "restored index of 1,001"
[ "$(jq -c .events "$base/macros/eeeeeeee-0000-4000-8000-000000001001.json")" = '[{"type":"wait","delay":1001}]' ] \
    || fail "restored macro content"

finish "library backup: all checks passed"
