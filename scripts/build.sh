#!/usr/bin/env bash
# Configures and builds everything into build/ (or $MIRAVO_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${MIRAVO_BUILD_DIR:-build}"
LAUNCHER=()
# A compiler cache, when the machine has one, makes rebuilds of other
# checkouts quick; the build does not need it.
command -v ccache >/dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Warnings stop the build on Linux, where the code builds without one (and so
# does the test command); MIRAVO_WERROR=OFF builds past them, for a compiler
# or system that finds new ones.
WERROR=OFF
[ "$(uname -s)" = Linux ] && WERROR=ON
WERROR="${MIRAVO_WERROR:-$WERROR}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${MIRAVO_BUILD_TYPE:-RelWithDebInfo}" \
  -DMIRAVO_WERROR="$WERROR" "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
