#!/bin/sh
# Opens and closes the four-cell multi-screen N times against the demo line
# and prints the resident memory per cycle and whether the window still
# answers. Runs under Xvfb when there is no display.
#
#   bash bench/multi/run_soak.sh [BUILD_DIR] [CYCLES] [bench_multi_soak options...]
set -eu
BUILD=${1:-build}
CYCLES=${2:-30}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
BIN="$BUILD/bench/multi/bench_multi_soak"
[ -x "$BIN" ] || { echo "build it first: bash scripts/build.sh" >&2; exit 1; }
MEDIA=${MIRAVO_DEMO_MEDIA:-$BUILD/player-demo-media}
mkdir -p "$MEDIA"
echo "uptime: $(uptime)"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x900x24" env QT_QPA_PLATFORM=xcb "$BIN" --cycles "$CYCLES" --media-dir "$MEDIA" "$@"
fi
exec env QT_QPA_PLATFORM=xcb "$BIN" --cycles "$CYCLES" --media-dir "$MEDIA" "$@"
