# The start every driver test shares; sourced right after `set -u`, with the build folder
# as $1. It gives $driver, a private $work folder removed on exit, private configuration
# and data folders, no display, and the failure counting: `fail MESSAGE` notes a failure,
# `expect NAME ARGS EXPECTED_LINE` checks one call's answer, and `finish MESSAGE` ends the
# test with the count of failures or MESSAGE.

driver="$1/dovrenik-driver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset DISPLAY
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

expect() {
    local line
    line=$("$driver" call "$1" "$2")
    [ "$line" = "$3" ] || fail "$1 $2: [$line], want [$3]"
}

finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)"
        exit 1
    fi
    echo "$1"
}
