#!/usr/bin/env bash
# The Debian package on this machine, as a viewer gets it: builds the
# packages, installs miravo-tv with apt-get, starts the installed app under
# Xvfb against the demo line, keeps a screenshot of its login screen, and
# removes the package again. It changes the machine (root, apt), so it is not
# part of the test command. Refuses to run over an existing installation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="$(cd "${MIRAVO_BUILD_DIR:-build}" && pwd)"
OUT="$BUILD_DIR/package-check"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

if dpkg-query -W -f='${Status}' miravo-tv 2>/dev/null | grep -q "install ok installed"; then
  echo "miravo-tv is already installed here; remove it first (apt-get remove miravo-tv)." >&2
  exit 1
fi

rm -rf "$OUT"
mkdir -p "$OUT"
echo "== cpack -G DEB"
(cd "$BUILD_DIR" && cpack -G DEB -B "$OUT/deb") >"$OUT/cpack.log" 2>&1 || { tail -20 "$OUT/cpack.log"; exit 1; }
DEB="$(ls "$OUT"/deb/miravo-tv_*.deb)"
ls -l "$OUT"/deb/*.deb
dpkg-deb --info "$DEB"

removed=0
remove() {
  [ "$removed" = 1 ] && return
  removed=1
  echo "== apt-get remove miravo-tv"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get remove -y --purge miravo-tv 2>&1 | grep -E '^(Removing|Purging)' || true
}
trap remove EXIT

echo "== apt-get install ./$(basename "$DEB")"
(cd "$OUT/deb" && $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y "./$(basename "$DEB")") 2>&1 |
  grep -E '^(The following|  |Setting up|Unpacking|[0-9]+ upgraded)' || true
dpkg-query -W -f='installed: ${Package} ${Version}\n' miravo-tv
command -v MIRAVOTV

echo "== the installed app against the demo line"
run() {
  DEMO_PANEL="$BUILD_DIR/tools/demo-panel/miravo-demo-panel" DEMO_MEDIA_DIR="$BUILD_DIR/player-demo-media" \
    bash scripts/run_installed.sh "$(command -v MIRAVOTV)" "$OUT/run"
}
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # No desktop session: a private one, with its own keyring under OUT.
  export -f run
  export BUILD_DIR OUT HOME="$OUT/home"
  mkdir -p "$HOME"
  dbus-run-session -- bash -c 'echo -n check | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; run'
else
  run
fi
grep -c . "$OUT/run/loaded.txt" | sed 's/^/files the running app loaded: /'

remove
if [ -e /usr/bin/MIRAVOTV ]; then
  echo "FAIL: /usr/bin/MIRAVOTV is still there after the removal" >&2
  exit 1
fi
echo "removed: /usr/bin/MIRAVOTV is gone"
echo "screenshot: $OUT/run/login.png"
