#!/usr/bin/env bash
# Fuzzes the readers of outside data: runs each fuzz target (built by clang
# with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer into
# build/fuzz) for a given time, one after another, and prints for each the
# executions, the time and the findings.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]    600 s and every target by default
#
# Each run starts from the seeds in tests/fuzz/corpus/TARGET and keeps what
# it learns in build/fuzz/work/TARGET; a crashing, hanging or memory-hungry
# input is kept in build/fuzz/findings/TARGET/ (replay it with
# build/fuzz/fuzz_TARGET FILE). A finding does not stop the run.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-600}"
[ $# -gt 0 ] && shift
BUILD_DIR="${MIRAVO_BUILD_DIR:-build}"
FUZZ="$BUILD_DIR/fuzz"

if [ ! -d "$BUILD_DIR" ]; then bash scripts/build.sh; fi
cmake --build "$BUILD_DIR" --target miravo_fuzzers >/dev/null || {
  echo "Los objetivos de fuzzing necesitan clang y libclang-rt-14-dev (bash scripts/setup.sh)." >&2
  exit 1
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/corpus/*/; do targets+=("$(basename "$f")"); done
fi

printf '%-16s %14s %8s %9s\n' target executions seconds findings
for t in "${targets[@]}"; do
  bin="$FUZZ/fuzz_$t"
  [ -x "$bin" ] || { echo "no existe $bin" >&2; exit 1; }
  work="$FUZZ/work/$t" findings="$FUZZ/findings/$t" log="$FUZZ/logs/$t.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  before=$(find "$findings" -type f | wc -l)
  start=$(date +%s)
  # One job at a time in a child process, so that a finding is recorded and
  # the fuzzing goes on.
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -max_total_time="$SECONDS_EACH" \
    -timeout=20 -rss_limit_mb=3072 -max_len=16384 -artifact_prefix="$findings/" "$work" "tests/fuzz/corpus/$t" \
    >"$log" 2>&1 || true
  seconds=$(( $(date +%s) - start ))
  executions=$(grep -oE '^#[0-9]+:' "$log" | tail -n1 | tr -d '#:')
  found=$(( $(find "$findings" -type f | wc -l) - before ))
  printf '%-16s %14s %8s %9s\n' "$t" "${executions:-0}" "$seconds" "$found"
done
