#!/usr/bin/env bash
# Configures and builds into build/<kind>: "release", "debug" or "asan" (Address- and
# UndefinedBehaviorSanitizer). Prints the build folder on the last line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-debug}
case "$kind" in
  release) opts=(-DCMAKE_BUILD_TYPE=Release -DSP_BUILD_TESTS=OFF -DSP_BUILD_BENCHMARKS=OFF) ;;
  debug) opts=(-DCMAKE_BUILD_TYPE=Debug -DSP_WERROR=ON) ;;
  asan) opts=(-DCMAKE_BUILD_TYPE=Debug -DSP_SANITIZE=ON -DSP_BUILD_BENCHMARKS=OFF -DSP_WERROR=ON) ;;
  bench) opts=(-DCMAKE_BUILD_TYPE=Release -DSP_BUILD_TESTS=OFF -DSP_BUILD_BENCHMARKS=ON
    -DSP_BUILD_STICKERHOST=OFF -DSP_BUILD_DESKTOP=OFF -DSP_BUILD_JNI=OFF) ;;
  *) echo "usage: build.sh release|debug|asan|bench" >&2; exit 2 ;;
esac
dir="$root/build/$kind"
jobs=${SP_JOBS:-$(nproc 2>/dev/null || echo 2)}  # SP_JOBS: fewer on a shared machine
cmake -S "$root" -B "$dir" "${opts[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" >&2
echo "$dir"
