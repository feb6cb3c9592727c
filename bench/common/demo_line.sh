# Starts the demo line for a benchmark script, on a free port, and stops it
# when the script ends. Sourced (POSIX sh):
#
#   . "$(dirname "$0")/../common/demo_line.sh"
#   demo_line_start BUILD_DIR READY_LINE [demo arguments...]
#
# READY_LINE is the start of the line the demo prints when what the
# benchmark needs is served ("xtream:" for the panel, "media: ready" once the
# streams are made). Afterwards DEMO_XTREAM and DEMO_CONTROL hold its two
# addresses and DEMO_WORK a private folder that goes with the demo.

demo_line_start() {
  _build=$1 _ready=$2
  shift 2
  _demo="$_build/tools/demo-panel/miravo-demo-panel"
  [ -x "$_demo" ] || { echo "build it first: bash scripts/build.sh" >&2; exit 1; }
  DEMO_WORK=$(mktemp -d)
  "$_demo" --port 0 --data-dir "$DEMO_WORK/data" "$@" >"$DEMO_WORK/demo.log" 2>&1 &
  DEMO_PID=$!
  trap 'kill $DEMO_PID 2>/dev/null; wait $DEMO_PID 2>/dev/null; rm -rf "$DEMO_WORK"' EXIT INT TERM
  # Making the media of a first run takes minutes on a slow machine.
  _i=0
  until grep -q "^$_ready" "$DEMO_WORK/demo.log"; do
    _i=$((_i + 1))
    if [ $_i -ge 3000 ] || ! kill -0 $DEMO_PID 2>/dev/null; then
      echo "the demo line did not start" >&2
      cat "$DEMO_WORK/demo.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  DEMO_XTREAM=$(sed -n 's/^xtream: //p' "$DEMO_WORK/demo.log")
  DEMO_CONTROL=$(sed -n 's/^control: //p' "$DEMO_WORK/demo.log")
  echo "uptime: $(uptime)"
}
