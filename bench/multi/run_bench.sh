#!/bin/sh
# Four multi-screen cells playing the demo line's live channels for N seconds
# in a 1600 x 900 window: CPU, dropped and late frames per cell, memory, window
# frame times. Runs under Xvfb when there is no display.
#
#   bash bench/multi/run_bench.sh [BUILD_DIR] [SECONDS] [bench_multi options...]
set -eu
BUILD=${1:-build}
SECONDS_=${2:-60}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
BIN="$BUILD/bench/multi/bench_multi"
[ -x "$BIN" ] || { echo "build it first: bash scripts/build.sh" >&2; exit 1; }
MEDIA=${MIRAVO_DEMO_MEDIA:-$BUILD/player-demo-media}
mkdir -p "$MEDIA"
echo "uptime: $(uptime)"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x900x24" env QT_QPA_PLATFORM=xcb "$BIN" --seconds "$SECONDS_" --media-dir "$MEDIA" "$@"
fi
exec env QT_QPA_PLATFORM=xcb "$BIN" --seconds "$SECONDS_" --media-dir "$MEDIA" "$@"
