#!/usr/bin/env bash
# Fails, naming each line, when the C++ of the app, the tools, the tests or
# the benchmarks differs from what the repository's .clang-format makes of
# it. `bash scripts/check_format.sh --fix` formats those files in place.
set -euo pipefail
cd "$(dirname "$0")/.."
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
# In a git checkout the files git knows or would add (new ones included,
# the build folders left out); elsewhere every file there.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' \
    'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' |
    sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
  mapfile -t files < <(find src tools tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
fi
if [ "${1:-}" = --fix ]; then
  "$CLANG_FORMAT" -i "${files[@]}"
  exit 0
fi
if ! "$CLANG_FORMAT" --dry-run -Werror "${files[@]}"; then
  echo "Formatting differs from .clang-format: run bash scripts/check_format.sh --fix" >&2
  exit 1
fi
