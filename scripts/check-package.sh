#!/usr/bin/env bash
# The module alone, as the README builds it, in both kinds: a shared library (build/module, the
# README's commands) and a static one (build/module-static), each with every optional part off
# (no host simulator, desktop player, JNI, tests or benchmarks, so none of their dependencies),
# optimised (the default build type) and free of the warnings only the optimiser finds, installed
# into a temporary prefix. Only the public API may leave the shared library; every library the
# static package asks a consumer to link must come from a package of scripts/install-deps.sh (or
# the compiler's own), so it links on a fresh machine; the examples (examples/run.sh) must build
# and run against both installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SP_JOBS:-$(nproc 2>/dev/null || echo 2)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {  # build FOLDER SHARED
  cmake -S "$root" -B "$1" -DBUILD_SHARED_LIBS="$2" -DSP_BUILD_STICKERHOST=OFF -DSP_BUILD_DESKTOP=OFF \
    -DSP_BUILD_JNI=OFF -DSP_BUILD_TESTS=OFF -DSP_BUILD_BENCHMARKS=OFF -DSP_WERROR=ON >/dev/null
  cmake --build "$1" -j "$jobs" >&2
}

echo "check-package: shared" >&2
build "$root/build/module" ON
cmake --install "$root/build/module" --prefix "$work/shared" >/dev/null
exported=$(nm -D --defined-only "$work/shared/lib/libstickerplay.so" | awk '{print $3}' |
  grep -v -E '^(sp_|_ZN11stickerplay|_ZNK11stickerplay)' || true)
if [ -n "$exported" ]; then
  echo "check-package: libstickerplay.so exports more than the public API:" >&2
  echo "$exported" >&2
  exit 1
fi
bash "$root/examples/run.sh" "$work/shared" "$work/shared-examples"

echo "check-package: static" >&2
build "$root/build/module-static" OFF
cmake --install "$root/build/module-static" --prefix "$work/static" >/dev/null
export PKG_CONFIG_PATH="$work/static/lib/pkgconfig"
read -ra cflags <<<"$(pkg-config --cflags stickerplay)"
if [ ${#cflags[@]} -ne 1 ] || [ "$(realpath -m "${cflags[0]#-I}")" != "$work/static/include" ]; then
  echo "check-package: the package's Cflags carry more than its own include folder: ${cflags[*]}" >&2
  exit 1
fi
mapfile -t listed < <(bash "$root/scripts/install-deps.sh" --list)
unlisted=()
for flag in $(pkg-config --static --libs-only-l stickerplay); do
  name=${flag#-l}
  [ "$name" = stickerplay ] && continue
  file=$(cc -print-file-name="lib$name.so")
  [ "$file" = "lib$name.so" ] && file=$(cc -print-file-name="lib$name.a")
  package=$(dpkg -S "$(realpath -s "$file")" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
  case " ${listed[*]} " in *" $package "*) continue ;; esac
  case "$package" in libc6-dev | libstdc++-*-dev | libgcc-*-dev) continue ;; esac  # build-essential's
  unlisted+=("-l$name (${package:-no package})")
done
if [ ${#unlisted[@]} -gt 0 ]; then
  echo "check-package: pkg-config --static asks for libraries no package of install-deps.sh gives:" >&2
  printf '  %s\n' "${unlisted[@]}" >&2
  exit 1
fi
bash "$root/examples/run.sh" "$work/static" "$work/static-examples"
