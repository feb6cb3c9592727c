#!/usr/bin/env bash
# Installs what is missing, builds, starts the local demo line and opens the
# app pointed at it. The demo keeps its preferences, catalogue cache and
# keyring entry in .demo/, apart from a real installation.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${MIRAVO_BUILD_DIR:-build}"
ROOT="$(pwd)"
DEMO="$ROOT/.demo"
mkdir -p "$DEMO/home" "$DEMO/panel"

export XDG_CONFIG_HOME="$DEMO/home/config" XDG_DATA_HOME="$DEMO/home/data" XDG_CACHE_HOME="$DEMO/home/cache"
export MIRAVO_INSTANCE=demo

PANEL_ARGS=()
if [ -x "$BUILD_DIR/tools/demo-panel/miravo-demo-panel" ]; then
  # MIRAVO_DEMO_PANEL_ARGS adds options of the demo line, e.g. "--update 2" to offer an update.
  # shellcheck disable=SC2086
  "$BUILD_DIR/tools/demo-panel/miravo-demo-panel" --port 0 --data-dir "$DEMO/panel" ${MIRAVO_DEMO_PANEL_ARGS:-} \
    > "$DEMO/panel.out" 2>"$DEMO/panel.log" &
  PANEL_PID=$!
  trap 'kill $PANEL_PID 2>/dev/null || true' EXIT
  for _ in $(seq 1 600); do
    grep -q '^password:' "$DEMO/panel.out" 2>/dev/null && break
    sleep 0.1
  done
  PANEL_URL="$(sed -n 's/^panel: //p' "$DEMO/panel.out")"
  CA_FILE="$(sed -n 's/^ca: //p' "$DEMO/panel.out")"
  echo "Línea de demostración lista. Usuario: demo  Contraseña: demo"
  PANEL_ARGS=(--panel "$PANEL_URL")
  # The demo line's https certificate is made at its start; only this run trusts it.
  [ -n "$CA_FILE" ] && PANEL_ARGS+=(--ca-file "$CA_FILE")
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No hay pantalla: se abre en una pantalla virtual (xvfb)."
  RUN=(xvfb-run -a -s "-screen 0 1600x900x24")
else
  RUN=()
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  # No desktop session: a private one with its own keyring for the demo.
  export HOME="$DEMO/home"
  dbus-run-session -- sh -c 'echo -n demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' sh \
    "${RUN[@]}" "$BUILD_DIR/src/host/MIRAVOTV" "${PANEL_ARGS[@]}" "$@"
else
  "${RUN[@]}" "$BUILD_DIR/src/host/MIRAVOTV" "${PANEL_ARGS[@]}" "$@"
fi
