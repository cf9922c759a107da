#!/usr/bin/env bash
# The module alone, as a host team builds it: a shared library with every optional part off (no
# host simulator, desktop player, JNI, tests or benchmarks, so none of their dependencies), then
# installed into a temporary prefix and used by both examples (examples/run.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/module-shared"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S "$root" -B "$dir" -DBUILD_SHARED_LIBS=ON -DSP_WERROR=ON -DSP_BUILD_STICKERHOST=OFF \
  -DSP_BUILD_DESKTOP=OFF -DSP_BUILD_JNI=OFF -DSP_BUILD_TESTS=OFF -DSP_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$dir" --prefix "$work/prefix" >/dev/null
# Only the public API leaves the library.
if nm -D --defined-only "$work/prefix/lib/libstickerplay.so" | awk '{print $3}' |
  grep -v -E '^(sp_|_ZN11stickerplay|_ZNK11stickerplay)'; then
  echo "check-package: libstickerplay.so exports more than the public API" >&2
  exit 1
fi
bash "$root/examples/run.sh" "$work/prefix" "$work"
