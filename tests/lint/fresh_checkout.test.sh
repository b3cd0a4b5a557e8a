#!/usr/bin/env bash
# `make lint` needs no build before it: in a fresh copy of the checkout's files, configured
# anew, the target that makes the headers src/ includes from the build folder makes them
# (and compiles nothing), after which clang-tidy reads the sources that include them
# without a finding. A file of each kind is checked: one that includes a header of the
# contract, one that includes the Wayland glue. (Without the headers clang-tidy stops at
# the first include it cannot find.)
#   Usage: fresh_checkout.test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

copy="$work/checkout"
mkdir -p "$copy"
# The checkout's own files as they are now, without its build folder or packages.
(cd "$source" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
  tar -xf - -C "$copy"
[ ! -e "$copy/build" ] || fail "the copy holds a build folder"

cmake -S "$copy" -B "$copy/build" -G Ninja >"$work/configure.log" 2>&1 ||
  fail "the fresh copy does not configure: $(tail -20 "$work/configure.log")"
cmake --build "$copy/build" --target generated_headers >"$work/generate.log" 2>&1 ||
  fail "the headers are not made: $(tail -20 "$work/generate.log")"
[ -f "$copy/build/generated/contract/bridge/argument_kind.hpp" ] || fail "no contract header"
compiled=$(find "$copy/build" -name '*.o' | head -n1)
[ -z "$compiled" ] || fail "making the headers compiled $compiled"

included() { (cd "$copy" && grep -rl --include='*.cpp' -e "$1" src || true) | head -n1; }
contract_user=$(included '#include "bridge/event_names.hpp"')
glue_user=$(included '-client-protocol\.h')
[ -n "$contract_user" ] && [ -n "$glue_user" ] || fail "no source includes a generated header"
literal() { printf '%s' "$1" | sed 's/[][\.*^$(){}+?|]/\\&/g'; }
files="^($(literal "$copy/$contract_user")|$(literal "$copy/$glue_user"))\$"
output=$("$copy/scripts/clang-tidy-sources" "$copy/build" 2 "$files" 2>&1) ||
  fail "clang-tidy fails in the fresh copy: $output"
echo "1 passed, 0 failed"
