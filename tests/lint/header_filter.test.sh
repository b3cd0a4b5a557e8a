#!/usr/bin/env bash
# The C++ lint checks the checkout's own sources and headers, and no generated header of
# the build, also when the checkout lies inside a folder named src. One file is checked
# from a copy of the checkout at …/src/dovrenik: the file that includes the generated
# Wayland glue, whose header clang-tidy's checks find fault with.
#   Usage: header_filter.test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

file=$(cd "$source" && grep -rl --include='*.cpp' -e '-client-protocol\.h' src | head -n1)
[ -n "$file" ] || fail "no source includes the generated Wayland glue"
glue=generated/wayland
copy="$work/src/dovrenik"
mkdir -p "$copy/scripts" "$copy/build/$(dirname "$glue")"
cp -r "$source/src" "$copy/"
cp "$source/.clang-tidy" "$copy/"
cp "$source/scripts/clang-tidy-sources" "$copy/scripts/"
cp -r "$build/$glue" "$copy/build/$glue"

# The file's compile command, its folders moved to the copy (the build folder first: it
# may lie inside the checkout).
jq --arg file "$source/$file" --arg build "$build" --arg source "$source" \
   --arg copy "$copy" '
  def moved: split($build) | join($copy + "/build") | split($source) | join($copy);
  [.[] | select(.file == $file) | .directory |= moved | .file |= moved | .command |= moved
       | if .arguments then .arguments |= map(moved) else . end]' \
  "$build/compile_commands.json" >"$copy/build/compile_commands.json"
[ "$(jq length "$copy/build/compile_commands.json")" = 1 ] || fail "no compile command for $file"
grep -q 'NULL' "$copy/build/$glue"/*-client-protocol.h ||
  fail "the generated header no longer holds what the checks would report"

only_file="^$(printf '%s' "$copy/$file" | sed 's/[][\.*^$(){}+?|]/\\&/g')\$"
output=$("$copy/scripts/clang-tidy-sources" "$copy/build" 1 "$only_file" 2>&1) ||
  fail "the lint reports findings outside the project's own sources: $output"

# The project's own headers are still checked: a fault planted in the file's header is
# reported.
header="$copy/${file%.cpp}.hpp"
printf '\ninline int* planted_fault() { return NULL; }\n' >>"$header"
sed -i '1a #include <cstddef>' "$header"
if output=$("$copy/scripts/clang-tidy-sources" "$copy/build" 1 "$only_file" 2>&1); then
  fail "a fault in the project's own header went unreported"
fi
grep -q "$(basename "$header").*modernize-use-nullptr" <<<"$output" ||
  fail "the planted fault is not what was reported: $output"
echo "1 passed, 0 failed"
