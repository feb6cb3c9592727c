#!/usr/bin/env bash
# Miravo TV as an installed program: `cmake --install` into a temporary
# prefix, then
#   - the installed files are where a desktop looks for them and pass
#     desktop-file-validate and appstreamcli validate; the icon sizes and the
#     macOS icon set and Info.plist come out of the build right;
#   - the installed MIRAVOTV starts against the demo line with the source and
#     build folders hidden from it (a private mount namespace: nothing changes
#     for the tests running beside it) and shows the login screen;
#   - the Debian packages carry the version and their dependencies, and every
#     file the running app loaded belongs to a package those dependencies
#     bring in.
# What it saw stays in ./install-run (screenshot, logs, loaded files).
set -euo pipefail
: "${BUILD_DIR:?}" "${SOURCE_DIR:?}" "${DEMO_PANEL:?}" "${DEMO_MEDIA_DIR:?}" "${APP_ID:?}" "${VERSION:?}"
: "${VERSION_CODE:?}" "${PRIVATE_LIBDIR:?}" "${QML_DIR:?}"

OUT="$PWD/install-run"
rm -rf "$OUT"
mkdir -p "$OUT"
WORK="$(mktemp -d /tmp/miravo-install.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }

PREFIX="$WORK/prefix"
step "cmake --install into a temporary prefix"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$OUT/install.log"
BIN="$PREFIX/bin/MIRAVOTV"
LIBDIR="$PREFIX/$PRIVATE_LIBDIR"
SHARE="$PREFIX/share"
for f in "$BIN" "$LIBDIR/libmiravo-app.so" "$LIBDIR/qml/Miravo/qmldir" "$LIBDIR/qml/Miravo/Widgets/qmldir" \
  "$LIBDIR/qml/Miravo/Core/qmldir" \
  "$SHARE/applications/$APP_ID.desktop" "$SHARE/metainfo/$APP_ID.metainfo.xml" \
  "$SHARE/icons/hicolor/scalable/apps/$APP_ID.svg"; do
  [ -e "$f" ] || fail "not installed: ${f#"$PREFIX"/}"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon="$SHARE/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "icon ${size}x${size}: $icon"
done
# The optional parts come only when asked for.
for optional in miravo-cli miravo-demo-panel; do
  [ ! -e "$PREFIX/bin/$optional" ] || fail "$optional installed without its component"
done
cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component cli >>"$OUT/install.log"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component demo >>"$OUT/install.log"
[ -x "$PREFIX/bin/miravo-cli" ] && [ -x "$PREFIX/bin/miravo-demo-panel" ] || fail "cli or demo component"

step "RUNPATH: relative to the program, no build path"
for elf in "$BIN" "$PREFIX/bin/miravo-cli" "$LIBDIR/libmiravo-app.so"; do
  dyn="$(readelf -d "$elf")"
  if grep -F -e "$BUILD_DIR" -e "$SOURCE_DIR" <<<"$dyn"; then fail "build path in ${elf#"$PREFIX"/}"; fi
done
grep -q "RUNPATH.*\[\$ORIGIN/../$PRIVATE_LIBDIR\]" <<<"$(readelf -d "$BIN")" || fail "MIRAVOTV's RUNPATH: $(readelf -d "$BIN" | grep -E 'R(UN)?PATH')"

step "desktop entry and AppStream metainfo"
desktop-file-validate "$SHARE/applications/$APP_ID.desktop" >"$OUT/desktop-file-validate.txt" 2>&1 ||
  fail "desktop-file-validate: $(cat "$OUT/desktop-file-validate.txt")"
[ ! -s "$OUT/desktop-file-validate.txt" ] || fail "desktop-file-validate: $(cat "$OUT/desktop-file-validate.txt")"
appstreamcli validate --no-net --explain "$SHARE/metainfo/$APP_ID.metainfo.xml" >"$OUT/appstreamcli.txt" 2>&1 ||
  fail "appstreamcli validate: $(cat "$OUT/appstreamcli.txt")"
grep -qx "Icon=$APP_ID" "$SHARE/applications/$APP_ID.desktop" || fail "desktop entry's icon"
grep -qx "Categories=AudioVideo;Video;TV;Player;" "$SHARE/applications/$APP_ID.desktop" || fail "desktop entry's categories"
release="$(xmllint --xpath 'string(//releases/release[1]/@version)' "$SHARE/metainfo/$APP_ID.metainfo.xml")"
[ "$release" = "$VERSION" ] || fail "metainfo release $release, project version $VERSION"
# Every screenshot the metainfo names is one the repository keeps.
for shot in $(xmllint --xpath '//screenshot/image/text()' "$SHARE/metainfo/$APP_ID.metainfo.xml"); do
  [ -f "$SOURCE_DIR/assets/screenshots/$(basename "$shot")" ] || fail "screenshot not in assets/screenshots: $shot"
done

step "macOS bundle files"
PLIST="$BUILD_DIR/share/Info.plist"
xmllint --noout "$PLIST" || fail "Info.plist is not well-formed"
plist_value() { xmllint --xpath "string(//dict/key[text()='$1']/following-sibling::*[1])" "$PLIST"; }
[ "$(plist_value CFBundleIdentifier)" = "$APP_ID" ] || fail "bundle identifier"
[ "$(plist_value CFBundleShortVersionString)" = "$VERSION" ] || fail "bundle version name"
[ "$(plist_value CFBundleVersion)" = "$VERSION_CODE" ] || fail "bundle build number"
[ -n "$(plist_value LSMinimumSystemVersion)" ] || fail "minimum system version"
mkdir -p "$WORK/icns"
# libicns reads the container and every block, and decodes the types it
# knows (256, 512 and 1024 px; it predates the PNG types of the smaller sizes).
icns2png -l "$BUILD_DIR/icons/MIRAVOTV.icns" >"$OUT/icns.txt" 2>&1 || fail "icns2png: $(cat "$OUT/icns.txt")"
grep -q "11 elements total" "$OUT/icns.txt" || fail "icon set: $(cat "$OUT/icns.txt")"
icns2png -x -o "$WORK/icns" "$BUILD_DIR/icons/MIRAVOTV.icns" >>"$OUT/icns.txt" 2>&1 || fail "icns2png -x"
for size in 256 512 1024; do
  [ "$(identify -format '%wx%h' "$WORK/icns/MIRAVOTV_${size}x${size}x32.png")" = "${size}x${size}" ] ||
    fail "no ${size} px image in the icon set"
done

step "the installed program, with the source and build folders out of its reach"
DEMO_PANEL="$DEMO_PANEL" DEMO_MEDIA_DIR="$DEMO_MEDIA_DIR" \
  bash "$SOURCE_DIR/scripts/run_installed.sh" "$BIN" "$OUT" "$BUILD_DIR" "$SOURCE_DIR"
grep -qx "$LIBDIR/libmiravo-app.so" "$OUT/loaded.txt" || fail "the library came from elsewhere: $(grep miravo-app "$OUT/loaded.txt")"

step "Debian packages"
(cd "$BUILD_DIR" && cpack -G DEB -B "$WORK/deb") >"$OUT/cpack.log" 2>&1 || fail "cpack: $(tail -20 "$OUT/cpack.log")"
DEB="$(ls "$WORK"/deb/miravo-tv_*.deb)"
dpkg-deb --info "$DEB" | tee "$OUT/deb-info.txt"
field() { dpkg-deb --field "$1" "$2"; }
[ "$(field "$DEB" Version)" = "$VERSION-$VERSION_CODE" ] || fail "package version $(field "$DEB" Version)"
depends="$(field "$DEB" Depends)"
for needed in libmpv2 libqt6quick6 libqt6keychain1 libssl3 qml6-module-qtquick-controls fonts-material-design-icons-iconfont \
  fonts-roboto-unhinted fonts-noto-core; do
  grep -q "\b$needed\b" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
dpkg-deb --contents "$DEB" | awk '{ print $6 }' >"$OUT/deb-contents.txt"
for f in ./usr/bin/MIRAVOTV ./usr/$PRIVATE_LIBDIR/libmiravo-app.so ./usr/share/applications/$APP_ID.desktop \
  ./usr/share/metainfo/$APP_ID.metainfo.xml ./usr/share/icons/hicolor/256x256/apps/$APP_ID.png; do
  grep -qx "$f" "$OUT/deb-contents.txt" || fail "not in the package: $f"
done
if grep -e miravo-cli -e miravo-demo-panel "$OUT/deb-contents.txt"; then fail "optional parts in the app's package"; fi
CLI_DEB="$(ls "$WORK"/deb/miravo-cli_*.deb)"
grep -q "miravo-tv (= $VERSION-$VERSION_CODE)" <<<"$(field "$CLI_DEB" Depends)" || fail "miravo-cli does not need its app"
DEMO_DEB="$(ls "$WORK"/deb/miravo-demo-panel_*.deb)"
grep -q "\bffmpeg\b" <<<"$(field "$DEMO_DEB" Depends)" || fail "the demo line does not need ffmpeg"

step "what the app loads is brought in by its package"
# What a default `apt-get install` of the package brings to a fresh Debian 12:
# its Depends and theirs (every alternative counted), its own Recommends, and
# the essential packages every Debian system has.
wanted="$depends, $(field "$DEB" Recommends)"
roots="$(tr ',|' '\n\n' <<<"$wanted" | sed 's/(.*)//; s/ //g' | grep -v '^$')"
# shellcheck disable=SC2086
{
  apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances $roots 2>/dev/null | grep -v '^ ' | sed 's/:.*//'
  dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }'
} | sort -u >"$WORK/closure.txt"
# The files to account for: what the running app mapped, and the qmldir of
# every QML module its pages import (pages not yet shown included) but the
# app's own.
for module in $(grep -rhoE '^import [A-Za-z0-9.]+' "$SOURCE_DIR/src" --include='*.qml' | awk '{ print $2 }' |
  sort -u | grep -vE '^Miravo(\.|$)'); do
  echo "$QML_DIR/${module//.//}/qmldir"
done >"$WORK/files.txt"
grep -v "^$PREFIX/" "$OUT/loaded.txt" >>"$WORK/files.txt"
# "package[, package…]: file" for each file dpkg knows, also under the merged /usr.
owners() { { xargs -r dpkg -S 2>/dev/null || true; } | sed -nE 's/^([^:, ]+)[^ ]*: (\/.*)$/\1 \2/p'; }
owners <"$WORK/files.txt" >"$WORK/owners.txt"
cut -d' ' -f2- "$WORK/owners.txt" | sort -u >"$WORK/owned.txt"
sort -u "$WORK/files.txt" | comm -23 - "$WORK/owned.txt" | sed -n 's|^/usr/|/|p' | owners | sed 's| /| /usr/|' >>"$WORK/owners.txt"
# The QML modules must all come from packages; caches and generated files
# that no package ships are not the package's business.
for qmldir in $(grep '/qmldir$' "$WORK/files.txt"); do
  grep -q " $qmldir\$" "$WORK/owners.txt" || fail "QML module not from a Debian package: $qmldir"
done
missing="$(while read -r pkg file; do grep -qx "$pkg" "$WORK/closure.txt" || echo "$pkg ($file)"; done <"$WORK/owners.txt")"
[ -z "$missing" ] || fail "not brought in by the package:"$'\n'"$missing"
echo "PASS: $(wc -l <"$WORK/owners.txt") files from $(cut -d' ' -f1 "$WORK/owners.txt" | sort -u | wc -l) packages, all brought in"
