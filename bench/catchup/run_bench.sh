#!/bin/sh
# Catch-up on the demo line through the player engine: a past programme to
# its first picture against a live zap (goal within 1.2x), and seeks inside a
# three-hour programme (goal under 1 s), and the black at the move to live at
# the live point. Starts the demo line on a free port.
#
#   bench/catchup/run_bench.sh [BUILD_DIR] [RUNS]
set -eu
BUILD=${1:-build}
RUNS=${2:-7}
BIN="$BUILD/bench/catchup/bench_catchup"
[ -x "$BIN" ] || { echo "build it first: bash scripts/build.sh" >&2; exit 1; }

MEDIA=${MIRAVO_DEMO_MEDIA:-$BUILD/player-demo-media}
mkdir -p "$MEDIA"
. "$(dirname "$0")/../common/demo_line.sh"
demo_line_start "$BUILD" "media: ready" --media-dir "$MEDIA"
"$BIN" --server "$DEMO_XTREAM" --control "$DEMO_CONTROL" --runs "$RUNS"
