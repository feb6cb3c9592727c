#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a private D-Bus
# session with its own unlocked keyring (the real Secret Service), a virtual
# X display for the screens and the video surface, and a throwaway HOME so no
# test touches a real user's files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR="${MIRAVO_BUILD_DIR:-build}"

export HOME="$(mktemp -d /tmp/miravo-test-home.XXXXXX)"
export XDG_RUNTIME_DIR="$HOME/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
trap 'rm -rf "$HOME"' EXIT

cd "$BUILD_DIR"
dbus-run-session -- sh -c '
  echo -n miravo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  xvfb-run -a -s "-screen 0 1600x900x24" ctest --output-on-failure -j2 "$@"
' sh "$@"
