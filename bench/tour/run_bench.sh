#!/bin/sh
# The viewer's tour of the app against the demo line (typed sign-in, every
# sidebar page in turn) in a 1600 x 900 window: per page the resident memory,
# frames and CPU at rest, and the interface thread's time to open it. Runs
# under Xvfb when there is no display.
#
#   bash bench/tour/run_bench.sh [BUILD_DIR] [--scale N] [--rest SECONDS] [--settle SECONDS]
#
# --scale 100 is the big line (about 30,000 channels, 120,000 films, 20,000 series).
set -eu
BUILD=build
case "${1:-}" in -*|"") ;; *) BUILD=$1; shift ;; esac
BIN="$BUILD/bench/tour/bench_tour"
[ -x "$BIN" ] || { echo "build it first: cmake --build $BUILD --target bench_tour" >&2; exit 1; }
echo "uptime: $(uptime)"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x900x24" env QT_QPA_PLATFORM=xcb "$BIN" "$@"
fi
exec env QT_QPA_PLATFORM=xcb "$BIN" "$@"
