#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (unit, module and stickerhost scripts).
#   scripts/test.sh           normal debug build
#   scripts/test.sh --asan    the same tests under Address- and UndefinedBehaviorSanitizer
#   scripts/test.sh --fuzz    every fuzz target of tests/fuzz for 20 s, two at a time (clang)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=debug
[ "${1:-}" = "--asan" ] && kind=asan
if [ "${1:-}" = "--fuzz" ]; then
  exec bash "$root/scripts/fuzz.sh" -t 20 -j 2
fi
bash "$root/scripts/install-deps.sh"
dir=$(bash "$root/scripts/build.sh" "$kind" | tail -n 1)
if [ "$kind" = asan ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
jobs=$(nproc 2>/dev/null || echo 2)
cd "$dir"
ctest --output-on-failure -j "$jobs"
