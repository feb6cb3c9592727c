#!/bin/sh
# The guide page over the big demo line: the interface thread's time when
# the page opens, a category or a day is chosen, "Ahora" jumps back, and
# while the grid moves a screen at a time, with and without a window (under
# Xvfb when there is no display).
#
#   bash bench/guide/run_page_bench.sh [BUILD_DIR] [--scale N] [--cache DIR] [--shot FILE] [--no-window]
#
# --scale 100 (the default) is about 30,000 channels, 10,000 of them in the
# guide with 2,000,000 programmes; the first run downloads the guide, which
# --cache keeps for the next ones.
set -eu
BUILD=build
case "${1:-}" in -*|"") ;; *) BUILD=$1; shift ;; esac
SCALE=100
if [ "${1:-}" = "--scale" ]; then SCALE=$2; shift 2; fi
BIN="$BUILD/bench/guide/bench_guide_page"
[ -x "$BIN" ] || { echo "build it first: cmake --build $BUILD --target bench_guide_page miravo-demo-panel" >&2; exit 1; }
. "$(dirname "$0")/../common/demo_line.sh"
demo_line_start "$BUILD" "xtream:" --scale "$SCALE"
URL=$DEMO_XTREAM
echo "demo line: $URL (scale $SCALE)"
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1600x900x24" env QT_QPA_PLATFORM=xcb "$BIN" --server "$URL" "$@"
else
  "$BIN" --server "$URL" "$@"
fi
