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
[ -x "$BIN" ] || { echo "build it first: cmake --build $BUILD --target bench_guide miravo-demo-panel" >&2; exit 1; }
. "$(dirname "$0")/../common/demo_line.sh"
demo_line_start "$BUILD" "xtream:" --scale "$SCALE"
URL=$DEMO_XTREAM
echo "demo line: $URL (scale $SCALE)"
# The ingest is timed on one core: the parsing thread's own CPU time.
"$BIN" --server "$URL" "$@"
