#!/usr/bin/env bash
# The module as the README builds and installs it, in both kinds, checked as a consumer meets it.
# Shared: build/module, configured exactly as the README's commands (so CI builds it once for
# both), optimised (the default build type) and free of warnings, the ones only the optimiser
# finds among them; only the public API may leave the library. Static: the benchmark build
# (scripts/build.sh bench: Release, the module alone plus the benchmarks, also built once), whose
# package's Cflags must carry only the module's own include folder and every library it asks a
# consumer to link must come from a package of scripts/install-deps.sh (or the compiler's own), so
# it links on a fresh machine. The examples (examples/run.sh) must build and run against both
# installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SP_JOBS:-$(nproc 2>/dev/null || echo 2)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "check-package: shared" >&2
dir="$root/build/module"
cmake -S "$root" -B "$dir" -DBUILD_SHARED_LIBS=ON -DSP_BUILD_STICKERHOST=OFF -DSP_BUILD_DESKTOP=OFF \
  -DSP_BUILD_JNI=OFF -DSP_BUILD_TESTS=OFF -DSP_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" 2>&1 | tee "$work/build.log" >&2
if grep -q 'warning:' "$work/build.log"; then
  echo "check-package: the module build warns:" >&2
  grep -A 3 'warning:' "$work/build.log" >&2
  exit 1
fi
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
dir=$(bash "$root/scripts/build.sh" bench | tail -n 1)
cmake --install "$dir" --prefix "$work/static" >/dev/null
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
