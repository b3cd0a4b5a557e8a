#!/usr/bin/env bash
# The macro library and step editing commands through the test driver against a private
# configuration folder: tables of checks and messages, the stored files after each edit,
# and many unawaited edits of one macro in one serve run, none lost.
# $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
macros="$XDG_CONFIG_HOME/dovrenik/macros"

# expect_match NAME ARGS JQ_FILTER (the answer's JSON must make the filter true)
expect_match() {
    local line
    line=$("$driver" call "$1" "$2")
    case "$line" in
        "OK "*) echo "${line#OK }" | jq -e "$3" >/dev/null || fail "$1 $2: [$line] fails $3" ;;
        *) fail "$1 $2: [$line]" ;;
    esac
}

# A macro written straight into the store, then listed by a save through a command.
seed_macro() {  # ID NAME EVENTS_JSON
    mkdir -p "$macros"
    printf '{"version":1,"id":"%s","name":"%s","description":"d","created_at":"2026-01-01T00:00:00Z","updated_at":"2026-01-01T00:00:00Z","events":%s,"folder":"f","coord_origin":[15,-3]}' \
        "$1" "$2" "$3" >"$macros/$1.json"
    "$driver" call rename_macro "{\"id\":\"$1\",\"name\":\"$2\"}" >/dev/null || fail "seed $1"
}

A=aaaaaaaa-0000-4000-8000-000000000001
B=bbbbbbbb-0000-4000-8000-000000000002
MISSING=eeeeeeee-0000-4000-8000-00000000000e
abc='[{"type":"wait","delay":1},{"type":"wait","delay":2},{"type":"wait","delay":3}]'

expect list_macros '{}' 'OK []'
[ -d "$macros" ] || fail "list_macros did not create the macros folder"

seed_macro "$A" alpha "$abc"
seed_macro "$B" beta '[]'

# Checks that come before any store operation, and store messages.
name201=$(printf 'x%.0s' $(seq 201))
name200=$(printf 'x%.0s' $(seq 200))
jp150=$(printf '名%.0s' $(seq 150))
desc1001=$(printf 'd%.0s' $(seq 1001))
while IFS='|' read -r name args answer; do
    expect "$name" "$args" "$answer"
done <<TABLE
rename_macro|{"id":"$MISSING","name":""}|ERR "マクロ名を空にすることはできません"
rename_macro|{"id":"../x","name":"$name201"}|ERR "マクロ名は 200 文字以内にしてください"
rename_macro|{"id":"../x","name":"ok"}|ERR "マクロファイルの読み込みに失敗: ../x"
rename_macro|{"id":"$MISSING","name":"ok"}|ERR "マクロファイルの読み込みに失敗: $MISSING"
set_macro_description|{"id":"$MISSING","description":"$desc1001"}|ERR "説明文は 1000 文字以内にしてください"
load_macro|{"id":"a/b"}|ERR "マクロファイルの読み込みに失敗: a/b"
delete_macro|{"id":"a/b"}|ERR "マクロファイルの削除に失敗しました"
delete_macro|{"id":"$MISSING"}|OK null
duplicate_macro|{"id":"$MISSING","lang":"ja"}|ERR "マクロファイルの読み込みに失敗: $MISSING"
load_macro|{}|ERR "invalid args \`id\` for command \`load_macro\`: command load_macro missing required key id"
rename_macro|{"id":"$A","name":5}|ERR "invalid args \`name\` for command \`rename_macro\`: invalid type: integer \`5\`, expected a string"
update_macro_event|{"id":"$A","index":0,"event":{"type":"jump","delay":1}}|ERR "invalid args \`event\` for command \`update_macro_event\`: unknown variant \`jump\`, expected one of \`key_down\`, \`key_up\`, \`mouse_move\`, \`mouse_down\`, \`mouse_up\`, \`scroll\`, \`wait\`"
delete_macro_events_range|{"id":"$A","start":1,"count":-1}|ERR "invalid args \`count\` for command \`delete_macro_events_range\`: invalid value: integer \`-1\`, expected usize"
update_macro_event|{"id":"$A","index":3,"event":{"type":"wait","delay":9}}|ERR "インデックスが範囲外: 3 (件数 3)"
insert_macro_event|{"id":"$A","index":4,"event":{"type":"wait","delay":9}}|ERR "インデックスが範囲外: 4 (件数 3)"
delete_macro_event|{"id":"$A","index":3}|ERR "インデックスが範囲外: 3 (件数 3)"
move_macro_event|{"id":"$A","from":3,"to":3}|ERR "インデックスが範囲外: from=3 to=3 (件数 3)"
move_macro_event|{"id":"$A","from":0,"to":7}|ERR "インデックスが範囲外: from=0 to=7 (件数 3)"
delete_macro_events_range|{"id":"$A","start":3,"count":0}|ERR "範囲外: start=3 count=0 (件数 3)"
delete_macro_events_range|{"id":"$A","start":1,"count":18446744073709551615}|ERR "範囲外: start=1 count=18446744073709551615 (件数 3)"
delete_macro_events_range|{"id":"$A","start":1,"count":3}|ERR "範囲外: start=1 count=3 (件数 3)"
update_macro_event|{"id":"$B","index":0,"event":{"type":"wait","delay":9}}|ERR "インデックスが範囲外: 0 (件数 0)"
move_macro_event|{"id":"$B","from":0,"to":0}|ERR "インデックスが範囲外: from=0 to=0 (件数 0)"
update_macro_event|{"id":"$MISSING","index":0,"event":{"type":"wait","delay":9}}|ERR "マクロファイルの読み込みに失敗: $MISSING"
TABLE

# The refusals above wrote nothing.
[ "$(jq -c '.events' "$macros/$A.json")" = "$abc" ] || fail "a refused edit changed the macro"

# Successful edits: the answer is the saved record, the file holds it.
expect_match rename_macro "{\"id\":\"$A\",\"name\":\"$name200\"}" ".name == \"$name200\""
expect_match rename_macro "{\"id\":\"$A\",\"name\":\"$jp150\"}" ".name == \"$jp150\""
expect_match rename_macro "{\"id\":\"$A\",\"name\":\"  blanks  \"}" '.name == "  blanks  " and .coord_origin == [15,-3] and .description == "d"'
expect set_macro_description "{\"id\":\"$A\",\"description\":\"\"}" 'OK null'
[ "$(jq -r '.description' "$macros/$A.json")" = "" ] || fail "description not cleared"
expect set_macro_folder "{\"id\":\"$A\",\"folder\":\"\"}" 'OK null'
[ "$(jq -c '.folder' "$macros/$A.json")" = '""' ] || fail "empty folder not kept"
expect set_macro_folder "{\"id\":\"$A\"}" 'OK null'
[ "$(jq -c '.folder' "$macros/$A.json")" = 'null' ] || fail "absent folder not none"
expect set_macro_folder "{\"id\":\"$A\",\"folder\":\"work\"}" 'OK null'
[ "$(jq -c '[.entries[] | select(.id == "'$A'") | .folder]' "$macros/index.json")" = '["work"]' ] \
    || fail "index does not show the folder"

# Step edits.
expect_match move_macro_event "{\"id\":\"$A\",\"from\":0,\"to\":2}" '[.events[].delay] == [2,3,1]'
expect_match move_macro_event "{\"id\":\"$A\",\"from\":2,\"to\":0}" '[.events[].delay] == [1,2,3]'
before=$(cat "$macros/$A.json")
expect_match move_macro_event "{\"id\":\"$A\",\"from\":1,\"to\":1}" '[.events[].delay] == [1,2,3]'
[ "$(cat "$macros/$A.json")" = "$before" ] || fail "a move to its own place rewrote the file"
expect_match update_macro_event "{\"id\":\"$A\",\"index\":0,\"event\":{\"x\":5,\"y\":-6,\"type\":\"mouse_move\",\"delay\":4,\"vk\":1}}" \
    '.events[0] == {"type":"mouse_move","delay":4,"x":5,"y":-6} and (.events | length) == 3'
expect_match insert_macro_event "{\"id\":\"$A\",\"index\":3,\"event\":{\"type\":\"key_down\",\"delay\":0,\"vk\":65}}" \
    '.events[3] == {"type":"key_down","delay":0,"vk":65}'
expect_match insert_macro_event "{\"id\":\"$B\",\"index\":0,\"event\":{\"type\":\"mouse_down\",\"delay\":1,\"button\":\"middle\"}}" \
    '.events == [{"type":"mouse_down","delay":1,"button":"middle"}]'
expect_match delete_macro_event "{\"id\":\"$A\",\"index\":0}" '(.events | length) == 3'
expect_match delete_macro_events_range "{\"id\":\"$A\",\"start\":1,\"count\":0}" '(.events | length) == 3'
expect_match list_macros '{}' ".[0].id == \"$A\" and .[0].event_count == 3"
expect_match delete_macro_events_range "{\"id\":\"$A\",\"start\":0,\"count\":3}" '.events == []'

# Duplicates: suffix by lang, description and origin cleared, first in the list.
expect_match duplicate_macro "{\"id\":\"$B\",\"lang\":\"ja\"}" '.name == "beta (コピー)" and .description == "" and .coord_origin == null and .folder == "f" and .version == 1 and (.events | length) == 1'
for lang in en JA ""; do
    expect_match duplicate_macro "{\"id\":\"$B\",\"lang\":\"$lang\"}" '.name == "beta (Copy)"'
done
expect_match list_macros '{}' '(. | length) == 6 and .[0].name == "beta (Copy)"'
expect delete_macro "{\"id\":\"$B\"}" 'OK null'
[ -e "$macros/$B.json" ] && fail "delete_macro left the file"

# Many unawaited edits of one macro in one serve run: every one of them survives.
C=cccccccc-0000-4000-8000-000000000003
seed_macro "$C" gamma '[]'
{
    for i in $(seq 1 40); do
        echo "insert_macro_event {\"id\":\"$C\",\"index\":0,\"event\":{\"type\":\"wait\",\"delay\":$i}}"
        echo "set_macro_description {\"id\":\"$C\",\"description\":\"round $i\"}"
    done
} | "$driver" serve >"$work/serve.out" 2>"$work/serve.err"
answers=$(grep -c '^#[0-9]* OK' "$work/serve.out")
[ "$answers" = 80 ] || fail "serve answered $answers of 80 edits OK: $(grep -v ' OK ' "$work/serve.out" | head -3)"
count=$(jq '.events | length' "$macros/$C.json")
[ "$count" = 40 ] || fail "after 40 unawaited inserts the macro holds $count steps"
[ "$(jq '[.events[].delay] | sort == [range(1;41)]' "$macros/$C.json")" = true ] || fail "a step was lost or doubled"
[ "$(jq -c "[.entries[] | select(.id == \"$C\") | .event_count]" "$macros/index.json")" = '[40]' ] \
    || fail "the index does not show 40 steps"

finish "library macros: all checks passed"
