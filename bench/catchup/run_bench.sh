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
DEMO="$BUILD/tools/demo-panel/miravo-demo-panel"
BIN="$BUILD/bench/catchup/bench_catchup"
[ -x "$BIN" ] || { echo "build it first: bash scripts/build.sh" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'kill $DEMO_PID 2>/dev/null || true; rm -rf "$WORK"' EXIT INT TERM

MEDIA=${MIRAVO_DEMO_MEDIA:-$BUILD/player-demo-media}
mkdir -p "$MEDIA"
"$DEMO" --port 0 --data-dir "$WORK/data" --media-dir "$MEDIA" > "$WORK/demo.log" 2>&1 &
DEMO_PID=$!
i=0
until grep -q "^media: ready" "$WORK/demo.log"; do
  i=$((i + 1)); [ $i -lt 2400 ] || { echo "demo panel did not start" >&2; exit 1; }; sleep 0.1
done
echo "uptime: $(uptime)"
"$BIN" --server "$(sed -n 's/^xtream: //p' "$WORK/demo.log")" \
       --control "$(sed -n 's/^control: //p' "$WORK/demo.log")" --runs "$RUNS"
