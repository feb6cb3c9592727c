#!/usr/bin/env bash
# Starts an installed MIRAVOTV against the demo line on a virtual display of
# its own, waits for its login screen, keeps a screenshot and the list of
# files the running program loaded, and stops everything again.
#
#   run_installed.sh PROGRAM OUT_DIR [HIDDEN_DIR...]
#
# HIDDEN_DIRs (the source and build folders, say) are covered by empty
# folders for the program alone, in a private mount namespace (needs root);
# nothing changes for any other process. The demo line is DEMO_PANEL
# (default: miravo-demo-panel on the PATH); DEMO_MEDIA_DIR shares its media
# cache between runs. Writes OUT_DIR/login.png, app.log and loaded.txt.
set -euo pipefail
PROGRAM="$1"
OUT="$2"
shift 2
DEMO_PANEL="${DEMO_PANEL:-miravo-demo-panel}"
mkdir -p "$OUT"
WORK="$(mktemp -d /tmp/miravo-run.XXXXXX)"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Waits up to $1 seconds for a command to succeed.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

MEDIA_ARGS=()
[ -n "${DEMO_MEDIA_DIR:-}" ] && MEDIA_ARGS=(--media-dir "$DEMO_MEDIA_DIR")
"$DEMO_PANEL" --port 0 --data-dir "$WORK/panel" "${MEDIA_ARGS[@]}" >"$WORK/panel.out" 2>"$OUT/panel.log" &
PIDS+=($!)
wait_for 60 grep -q '^control: ' "$WORK/panel.out" || fail "the demo line did not start: $(cat "$OUT/panel.log")"
PANEL_URL="$(sed -n 's/^panel: //p' "$WORK/panel.out")"

# A display of its own, so that the screenshot holds this program only.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$WORK/display" 2>"$OUT/xvfb.log" &
PIDS+=($!)
wait_for 30 test -s "$WORK/display" || fail "Xvfb did not start"
DISPLAY_NUMBER=":$(cat "$WORK/display")"

RUN=()
if [ $# -gt 0 ]; then
  # unshare execs in place, so the program keeps the process id taken here.
  RUN=(unshare --mount --propagation private -- sh -c '
    for dir in "$@"; do
      [ "$dir" = -- ] && break
      mount -t tmpfs -o size=1m,mode=0755 none "$dir" 2>/dev/null || [ ! -d "$dir" ] || exit 97
    done
    while [ "$1" != -- ]; do
      [ -z "$(ls -A "$1" 2>/dev/null)" ] || exit 98
      shift
    done
    shift
    cd / && exec "$@"' sh "$@" --)
fi
mkdir -p "$WORK/home"
"${RUN[@]}" env -u LD_LIBRARY_PATH -u QML2_IMPORT_PATH -u QML_IMPORT_PATH -u QT_PLUGIN_PATH \
  HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/config" XDG_DATA_HOME="$WORK/home/data" \
  XDG_CACHE_HOME="$WORK/home/cache" DISPLAY="$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb \
  QT_LOGGING_RULES="miravo.root.info=true" MIRAVO_INSTANCE=install-check \
  "$PROGRAM" --panel "$PANEL_URL" >"$OUT/app.log" 2>&1 &
APP=$!
PIDS+=("$APP")

login_reached() {
  kill -0 "$APP" 2>/dev/null || fail "the program ended: $(cat "$OUT/app.log")"
  grep -q 'screen: login' "$OUT/app.log"
}
wait_for 60 login_reached || fail "no login screen within 60 s: $(cat "$OUT/app.log")"
# The root has switched to the login screen. The splash before it never
# holds still (its bar runs); once the cross-fade is over the login form
# does, so the shot is kept when two grabs in a row are the same picture.
WINDOW="$(xwininfo -display "$DISPLAY_NUMBER" -name "Miravo TV" 2>/dev/null | awk '/Window id:/ { print $4 }')"
[ -n "$WINDOW" ] || fail "no window named Miravo TV"
grab() { import -display "$DISPLAY_NUMBER" -window "$WINDOW" "$1" 2>/dev/null; }
settled() {
  grab "$WORK/before.png" && sleep 0.3 && grab "$WORK/after.png" || return 1
  [ "$(compare -metric AE "$WORK/before.png" "$WORK/after.png" null: 2>&1)" = 0 ]
}
wait_for 30 settled || { cp "$WORK/after.png" "$OUT/login.png" 2>/dev/null; fail "the login screen did not settle (see $OUT/login.png)"; }
cp "$WORK/after.png" "$OUT/login.png"
echo "screenshot: $OUT/login.png"
awk '$6 ~ /^\// { print $6 }' "/proc/$APP/maps" | sort -u >"$OUT/loaded.txt"
grep -qx "$(readlink -f "$PROGRAM")" "$OUT/loaded.txt" || fail "the process is not $PROGRAM"
echo "login screen shown by $PROGRAM"
