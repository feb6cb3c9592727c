#!/bin/sh
# The full guide of the big demo line: ingest speed and memory, the stored
# guide's size, the guide from its file at start, one screen of lookups, and
# the same document through QXmlStreamReader and a DOM (pugixml).
#
#   bash bench/guide/run_bench.sh [BUILD_DIR] [--scale N] [--no-dom]
#
# --scale 100 (the default) is about 10,000 guide channels and 2,000,000
# programmes over ten days, some 500 MB of XML.
set -eu
BUILD=build
case "${1:-}" in -*|"") ;; *) BUILD=$1; shift ;; esac
SCALE=100
if [ "${1:-}" = "--scale" ]; then SCALE=$2; shift 2; fi
BIN="$BUILD/bench/guide/bench_guide"
DEMO="$BUILD/tools/demo-panel/miravo-demo-panel"
[ -x "$BIN" ] && [ -x "$DEMO" ] || { echo "build it first: cmake --build $BUILD --target bench_guide miravo-demo-panel" >&2; exit 1; }
DATA=$(mktemp -d)
"$DEMO" --port 0 --scale "$SCALE" --data-dir "$DATA" >"$DATA/panel.out" 2>&1 &
PANEL=$!
trap 'kill $PANEL 2>/dev/null; wait $PANEL 2>/dev/null; rm -rf "$DATA"' EXIT INT TERM
for _ in $(seq 100); do grep -q '^xtream:' "$DATA/panel.out" && break; sleep 0.1; done
URL=$(sed -n 's/^xtream: //p' "$DATA/panel.out")
[ -n "$URL" ] || { echo "the demo line did not start" >&2; cat "$DATA/panel.out" >&2; exit 1; }
echo "uptime: $(uptime)"
echo "demo line: $URL (scale $SCALE)"
# The ingest is timed on one core: the parsing thread's own CPU time.
"$BIN" --server "$URL" "$@"
