#!/usr/bin/env bash
# Cross-builds the module and a set of its unit tests for arm64 (where char is
# unsigned and alignment rules differ, as on Android's arm64-v8a) and runs them under qemu-user.
#   scripts/test-arm64.sh          the CI set (below)
#   scripts/test-arm64.sh all      every test of a module build (needs a qemu-user whose
#                                  threads run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --arm64
dir="$root/build/arm64"
jobs=${SP_JOBS:-$(nproc 2>/dev/null || echo 2)}
# The byte-level code: the record codec, text encodings and files, the engine core, the bridge
# and its JSON records, localisation and right-to-left text. Tests that start threads are left
# out: under this qemu-user (7.2) a new thread never runs, so they would hang; so are the death
# tests, whose forked child hangs there too. The module library itself is cross-built in full.
targets=(engine_base_tests engine_core_tests bridge_tests localisation_tests)
left_out="EngineLifecycle.MessagesFromAnyThreadRunBetweenFramesInOrder:*DeathTest.*"
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DSP_WERROR=ON -DSP_BUILD_STICKERHOST=OFF -DSP_BUILD_DESKTOP=OFF \
  -DSP_BUILD_JNI=OFF -DSP_BUILD_BENCHMARKS=OFF >/dev/null
if [ "${1:-}" = all ]; then
  cmake --build "$dir" -j "$jobs" >&2
  cd "$dir" && exec ctest --output-on-failure -j "$jobs"
fi
cmake --build "$dir" -j "$jobs" --target stickerplay "${targets[@]}" >&2
failed=()
for t in "${targets[@]}"; do
  binary=$(find "$dir/tests" -type f -name "$t" | head -n 1)
  echo "test-arm64: $t" >&2
  qemu-aarch64 -L /usr/aarch64-linux-gnu "$binary" --gtest_brief=1 --gtest_filter="-$left_out" >&2 ||
    failed+=("$t")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "test-arm64: FAILED: ${failed[*]}" >&2
  exit 1
fi
[ -f "$dir/libstickerplay.a" ] || { echo "test-arm64: no libstickerplay.a" >&2; exit 1; }
echo "test-arm64: libstickerplay.a cross-built; ${targets[*]} passed under qemu-aarch64" >&2
