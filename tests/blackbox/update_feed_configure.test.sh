#!/usr/bin/env bash
# The update feed's CMake settings: the defaults configure, a minisign key made here is
# taken into the generated source, and an endpoint that is not HTTPS or a key that is not
# a minisign public key stops the configuration with its message. $1 is the build folder.
set -u
. "$(dirname "$0")/lib/common.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# configure OUT_FOLDER [-DNAME=VALUE ...]: the feed's settings alone, as the build reads them.
configure() {
    local out="$1"
    shift
    mkdir -p "$out"
    cmake -DPROJECT_SOURCE_DIR="$source_dir" -DPROJECT_BINARY_DIR="$out" -DCMAKE_BINARY_DIR="$out" \
        -DPROJECT_VERSION=0.9.0 "$@" -P "$source_dir/cmake/update_feed.cmake" >"$out/log" 2>&1
}

configure "$work/default" || fail "the defaults do not configure: $(cat "$work/default/log")"
grep -q 'R"feed(https://releases.example.com/dovrenik/releases/latest/download/latest.json)feed", R"feed()feed"' \
    "$work/default/generated/configured_feed.cpp" || fail "the default endpoint or the empty key is not generated"

command -v minisign >/dev/null || fail "minisign is not installed (scripts/install-deps installs it)"
if command -v minisign >/dev/null; then
    minisign -G -W -f -p "$work/key.pub" -s "$work/key.sec" >/dev/null 2>&1 || fail "minisign -G failed"
    key=$(base64 -w0 "$work/key.pub")
    configure "$work/keyed" "-DDOVRENIK_UPDATE_PUBKEY=$key" \
        "-DDOVRENIK_UPDATE_ENDPOINT=https://example.org/o/r/releases/latest/download/latest.json" ||
        fail "a minisign key does not configure: $(cat "$work/keyed/log")"
    grep -qF "R\"feed($key)feed\"" "$work/keyed/generated/configured_feed.cpp" || fail "the key is not generated"
fi

# refused NAME=VALUE MESSAGE_PART
refused() {
    local out="$work/refused-$RANDOM"
    if configure "$out" "-D$1"; then
        fail "-D$1 configured"
    elif ! grep -qF "$2" "$out/log"; then
        fail "-D$1: the message lacks [$2]: $(cat "$out/log")"
    fi
}
refused "DOVRENIK_UPDATE_ENDPOINT=http://example.org/latest.json" "must be an https:// address"
refused "DOVRENIK_UPDATE_ENDPOINT=ftp://example.org/latest.json" "must be an https:// address"
refused 'DOVRENIK_UPDATE_ENDPOINT=https://example.org/a"b' "holds a quote"
refused "DOVRENIK_UPDATE_PUBKEY=not base64!" "is not a Base64-encoded minisign public-key file"
refused "DOVRENIK_UPDATE_PUBKEY=$(printf 'untrusted comment: x\nhello\n' | base64 -w0)" \
    "is not a Base64-encoded minisign public-key file"
refused "DOVRENIK_UPDATE_PUBKEY=$(printf 'RWQshort\n' | base64 -w0)" "is not a Base64-encoded minisign public-key file"

finish "update feed settings: defaults, a minisign key and the refusals behave"
