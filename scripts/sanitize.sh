#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer into
# build-sanitize/ (or $MIRAVO_SANITIZE_DIR) and runs the whole suite the way
# scripts/test.sh does. Slow (a full build of its own: about 30 CPU-minutes
# without ccache), so it is not part of the test command: run it before a
# release, after a change to coroutines or object lifetimes, and whenever a
# crash cannot be explained. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${MIRAVO_SANITIZE_DIR:-build-sanitize}"
LAUNCHER=()
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRAVO_SANITIZE=ON "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"

SUPP="$PWD/scripts/sanitize"
# Leak detection stays off: Qt, Mesa and fontconfig keep allocations until
# exit by design and would bury any report of ours. Everything else stops
# the test at the first report. A reference kept past its caller's return
# is looked for too: a coroutine outliving an argument's frame is the fault
# this build is meant to catch. Reports go to files, one per process, and
# are printed at the end: the programs a test starts (the demo panel, the
# command-line tool) are stopped by the test, which shows nothing of their
# output, so a report there would otherwise pass unseen.
REPORTS="$(mktemp -d /tmp/miravo-sanitize-reports.XXXXXX)"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:log_path=$REPORTS/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPP/ubsan.supp:log_path=$REPORTS/ubsan"

export HOME="$(mktemp -d /tmp/miravo-sanitize-home.XXXXXX)"
export XDG_RUNTIME_DIR="$HOME/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
trap 'rm -rf "$HOME" "$REPORTS"' EXIT

cd "$BUILD_DIR"
status=0
dbus-run-session -- sh -c '
  echo -n miravo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  xvfb-run -a -s "-screen 0 1600x900x24" ctest --output-on-failure -j2 "$@"
' sh "$@" || status=$?

reports=("$REPORTS"/*)
if [ -e "${reports[0]}" ]; then
  for r in "${reports[@]}"; do
    echo "=== $(basename "$r")"
    cat "$r"
  done
  echo "${#reports[@]} sanitizer report(s)" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
