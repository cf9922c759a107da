#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (unit, module and stickerhost scripts).
#   scripts/test.sh           normal debug build, then every fuzz target of tests/fuzz for 20 s
#   scripts/test.sh --asan    the same tests under Address- and UndefinedBehaviorSanitizer
#   scripts/test.sh --fuzz    only the fuzz targets, each for 20 s, two at a time (clang)
#   scripts/test.sh --tsan    the tests of host threads under ThreadSanitizer (module tests only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=debug
[ "${1:-}" = "--asan" ] && kind=asan
if [ "${1:-}" = "--fuzz" ]; then
  exec bash "$root/scripts/fuzz.sh" -t 20 -j 2
fi
if [ "${1:-}" = "--tsan" ]; then
  bash "$root/scripts/install-deps.sh"
  dir="$root/build/tsan"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSP_TSAN=ON \
    -DSP_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target module_tests >&2
  # Kernels with more address randomisation than this runtime knows need it turned off.
  norandom=()
  if ! "$dir/tests/module/module_tests" --gtest_list_tests >/dev/null 2>&1; then norandom=(setarch "$(uname -m)" -R); fi
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 "${norandom[@]}" \
    "$dir/tests/module/module_tests" \
    --gtest_filter='HostThreads.*:FrameHint*:CApi.CallsThatRaceWithDestroy*:CApi.Destroy*:CApi.AFrameFromASecondThread*:ModuleTest.CommandsFromOtherThreads*:ModuleTest.TheDestructor*'
  exit
fi
bash "$root/scripts/install-deps.sh"
dir=$(bash "$root/scripts/build.sh" "$kind" | tail -n 1)
if [ "$kind" = asan ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
jobs=$(nproc 2>/dev/null || echo 2)
(cd "$dir" && ctest --output-on-failure -j "$jobs")
if [ "$kind" = debug ]; then
  bash "$root/scripts/fuzz.sh" -t 20 -j 2
fi
