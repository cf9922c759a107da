#!/usr/bin/env bash
# The module alone, as the README builds it: a shared library with every optional part off (no
# host simulator, desktop player, JNI, tests or benchmarks, so none of their dependencies),
# optimised (the default build type) and free of the warnings only the optimiser finds,
# installed into a temporary prefix; only the public API may leave the library, and both examples
# (examples/run.sh) must build and run against the install.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/module"
cmake -S "$root" -B "$dir" -DBUILD_SHARED_LIBS=ON -DSP_BUILD_STICKERHOST=OFF -DSP_BUILD_DESKTOP=OFF \
  -DSP_BUILD_JNI=OFF -DSP_BUILD_TESTS=OFF -DSP_BUILD_BENCHMARKS=OFF -DSP_WERROR=ON >/dev/null
cmake --build "$dir" -j 4 >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$dir" --prefix "$work/prefix" >/dev/null
exported=$(nm -D --defined-only "$work/prefix/lib/libstickerplay.so" | awk '{print $3}' |
  grep -v -E '^(sp_|_ZN11stickerplay|_ZNK11stickerplay)' || true)
if [ -n "$exported" ]; then
  echo "check-package: libstickerplay.so exports more than the public API:" >&2
  echo "$exported" >&2
  exit 1
fi
bash "$root/examples/run.sh" "$work/prefix" "$work"
