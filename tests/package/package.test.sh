#!/usr/bin/env bash
# The Debian package: built with CPack from this build, its files and computed
# dependencies checked, and the packaged binary started from an unpacked tree under Xvfb
# until its window "dovrenik" shows.  Usage: package.test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"; exit 1; }
version=$(jq -r .version "$source/config/app.json")
deb=$(ls "$work/out/dovrenik_${version}-1_amd64.deb")

fail() { echo "FAIL: $*"; exit 1; }
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/dovrenik ./usr/share/applications/dovrenik.desktop \
            ./usr/share/icons/hicolor/32x32/apps/dovrenik.png \
            ./usr/share/icons/hicolor/128x128/apps/dovrenik.png \
            ./usr/share/icons/hicolor/256x256/apps/dovrenik.png; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
for path in ./usr/share/man/man1/dovrenik.1.gz ./usr/share/doc/dovrenik/copyright \
            ./usr/share/doc/dovrenik/changelog.Debian.gz; do
  grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
[ "$(dpkg-deb -f "$deb" Package)" = dovrenik ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "version"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "dovrenik maintainers <maintainers@dovrenik.invalid>" ] ||
  fail "maintainer: $(dpkg-deb -f "$deb" Maintainer)"
[ "$(dpkg-deb -f "$deb" Recommends)" = "xdotool, wmctrl, zenity | kdialog, libnotify-bin" ] ||
  fail "recommends: $(dpkg-deb -f "$deb" Recommends)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libxtst6 libspng0 fonts-noto-color-emoji fonts-dejavu-core \
  fonts-droid-fallback; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# A summary line and an extended description below it.
description=$(dpkg-deb -f "$deb" Description)
[ "$(head -n1 <<<"$description")" = "record, replay and script mouse and keyboard input" ] ||
  fail "summary: $(head -n1 <<<"$description")"
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "no extended description: $description"

# The desktop entry starts dovrenik and files it under Utilities; menus in any language
# but Japanese show its English comment.
entry=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/dovrenik.desktop)
grep -qx 'Exec=dovrenik' <<<"$entry" || fail "the desktop entry does not start dovrenik"
grep -qx 'Categories=Utility;' <<<"$entry" || fail "the desktop entry has no category: $entry"
grep -qx 'Comment=Mouse and keyboard automation' <<<"$entry" ||
  fail "the desktop entry's default comment is not English: $entry"
grep -qx 'Comment\[ja\]=マウス・キーボード自動化ツール' <<<"$entry" ||
  fail "the desktop entry has no Japanese comment: $entry"

# What Debian users expect of a package: lintian finds no error and no warning, and the
# binary carries the usual hardening (its informational tags say when it does not).
lintian -I --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian"; }
if grep -E '^(E|W): ' "$work/lintian.log"; then fail "lintian reports errors or warnings"; fi
if grep -E '^I: .*hardening-' "$work/lintian.log"; then fail "the binary lacks hardening"; fi

# The packaged binary starts and shows its window.
dpkg-deb -x "$deb" "$work/root"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
cat >"$work/start.sh" <<SCRIPT
#!/usr/bin/env bash
"$work/root/usr/bin/dovrenik" >"$work/app.log" 2>&1 &
app=\$!
for _ in \$(seq 1 1200); do  # two minutes at most: a loaded machine is slow
  if xdotool search --name '^dovrenik\$' >/dev/null 2>&1; then kill \$app; wait \$app 2>/dev/null; exit 0; fi
  sleep 0.1
done
kill \$app 2>/dev/null; cat "$work/app.log"; exit 1
SCRIPT
chmod +x "$work/start.sh"
"$source/tests/platform/x11/run-with-x" "$work/start.sh" || fail "the packaged binary showed no window"
echo "1 passed, 0 failed"
