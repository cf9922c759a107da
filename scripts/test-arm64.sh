#!/usr/bin/env bash
# Cross-builds the module and its tests for arm64 (where char is unsigned and alignment rules
# differ, as on Android's arm64-v8a) and runs them on an emulated arm64 machine: qemu-system-aarch64
# booting Debian's arm64 cloud kernel with a root in memory made of busybox, the arm64 libraries
# the tests link (Debian's multiarch packages) and the tests themselves, so threads run as on a
# device.
#   scripts/test-arm64.sh             CI's run: every test but the two below
#   scripts/test-arm64.sh all         every test of the arm64 build
#   scripts/test-arm64.sh NAME...     the tests of these binaries (e.g. module_tests)
# Tests that are not arm64 programs (the build's own checks, run by cmake) stay with the native
# run. SP_VM_CPUS sets the emulated machine's cores (default: this machine's, at most 8). On two
# cores the whole run takes about 8 min with its build (217 s of it emulated).
#
# SP_DEPS_PREFIX=DIR builds against a prefix of scripts/build-deps.sh (with its toolchain.cmake)
# instead of Debian's multiarch libraries, in build/arm64-deps, and checks that nothing else came
# in: no header from /usr/include, no library of the multiarch folder in the test binaries (only
# the emulated machine's GL driver, Mesa, comes from there, as a device brings its own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --arm64
deps=${SP_DEPS_PREFIX:+$(realpath "$SP_DEPS_PREFIX")}
toolchain="$root/cmake/aarch64-linux-gnu.cmake"
dir="$root/build/arm64"
if [ -n "$deps" ]; then
  [ -f "$deps/toolchain.cmake" ] || { echo "test-arm64: $deps has no toolchain.cmake (scripts/build-deps.sh makes it)" >&2; exit 1; }
  toolchain="$deps/toolchain.cmake"
  dir="$root/build/arm64-deps"
fi
vm="$root/build/arm64-vm"
jobs=${SP_JOBS:-$(nproc 2>/dev/null || echo 2)}
cpus=${SP_VM_CPUS:-$(nproc 2>/dev/null || echo 2)}
[ "$cpus" -gt 8 ] && cpus=8
# Two tests hold wall-clock limits that emulation, ten or more times slower, cannot keep: a
# writer killed 0-4 ms after it starts (each of its writes takes longer here, so none is seen
# finished), and a 800x600 download, decode and scale within 10 s. CI leaves them to the native
# runs; `all` runs them too.
ci_skip=(PreferencesTest.KilledWriterNeverLeavesADamagedFile
  DownloaderTest.AMissDownloadsAndStoresAHitReadsTheFileOnly)
# And, by prefix, the heap counts over hundreds of set-ups: about a minute natively, a quarter of
# an hour emulated, and a property of the module's code rather than of the machine.
ci_skip_prefixes=(Experiences/SetupMemory.)

cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Debug -DSP_WERROR=ON -DSP_BUILD_STICKERHOST=OFF -DSP_BUILD_DESKTOP=OFF \
  -DSP_BUILD_JNI=OFF -DSP_BUILD_BENCHMARKS=OFF >/dev/null
if [ $# -gt 0 ] && [ "$1" != all ]; then
  cmake --build "$dir" -j "$jobs" --target stickerplay "$@" >&2
else
  cmake --build "$dir" -j "$jobs" >&2
fi
[ -f "$dir/libstickerplay.a" ] || { echo "test-arm64: no libstickerplay.a" >&2; exit 1; }
if [ -n "$deps" ]; then
  # Every header the compiler read (its depfiles, and what make gathered of them) and every
  # library CMake found.
  leaks=$( (grep -rlE '(^|[ :])/usr/include/' "$dir" --include='*.d' --include=compiler_depend.make || true) | head -n 5)
  found=$(grep -E '^[A-Za-z0-9_]+:(FILEPATH|PATH)=/usr/(include|lib/aarch64-linux-gnu)' "$dir/CMakeCache.txt" | grep -v -E '^(SP_FONT_DIR|CMAKE_INSTALL_)' || true)
  if [ -n "$leaks$found" ]; then
    echo "test-arm64: the build used the system's own headers or libraries, not only $deps:" >&2
    printf '%s\n' $leaks "$found" >&2
    exit 1
  fi
fi

# The kernel and busybox, from Debian's arm64 packages, fetched once.
kit="$vm/kit"
if [ ! -f "$kit/vmlinuz" ] || [ ! -f "$kit/busybox" ]; then
  rm -rf "$vm/debs" "$vm/x" && mkdir -p "$vm/debs" "$vm/x" "$kit"
  fetch() {
    local kernel
    kernel=$(apt-cache depends linux-image-cloud-arm64:arm64 | awk '/Depends: linux-image-/ {print $2; exit}')
    [ -n "$kernel" ] && (cd "$vm/debs" && apt-get download -q "${kernel%:arm64}:arm64" busybox-static:arm64) >&2
  }
  # Package lists older than the archive name a kernel it no longer has.
  fetch || { apt-get update -qq && fetch; }
  for deb in "$vm/debs"/*.deb; do dpkg-deb -x "$deb" "$vm/x"; done
  cp "$vm/x"/boot/vmlinuz-* "$kit/vmlinuz"
  cp "$vm/x/bin/busybox" "$kit/busybox"
  rm -rf "$vm/x" "$vm/debs"
fi

# What to run: every test that ctest runs through the emulator, grouped by binary, folder and
# environment (NAME=VALUE pairs apart by \037), one gtest run for each group.
(cd "$dir" && ctest -N -V) | sed -n -E \
  -e 's/^([0-9]+): Test command: .*qemu-aarch64 "-L" "[^"]*" "([^"]*)" "--gtest_filter=([^"]*)".*/cmd\t\1\t\2\t\3/p' \
  -e 's/^([0-9]+): Test command: .*/host\t\1/p' \
  -e 's/^([0-9]+): Working Directory: (.*)/dir\t\1\t\2/p' \
  -e 's/^([0-9]+):  ([A-Za-z_][A-Za-z0-9_]*=.*)/env\t\1\t\2/p' >"$vm/tests.tsv"
if [ $# -gt 0 ] && [ "$1" != all ]; then
  pattern=$(printf '/%s\t\\|' "$@")
  grep -v '^cmd' "$vm/tests.tsv" >"$vm/tests.sel" || true
  grep "${pattern%\\|}" "$vm/tests.tsv" >>"$vm/tests.sel" || true
  mv "$vm/tests.sel" "$vm/tests.tsv"
elif [ $# -eq 0 ]; then
  pattern=$(printf '\t%s$\\|' "${ci_skip[@]}")$(printf '\t%s\\|' "${ci_skip_prefixes[@]}")
  grep -v "${pattern%\\|}" "$vm/tests.tsv" >"$vm/tests.sel" || true
  mv "$vm/tests.sel" "$vm/tests.tsv"
fi
host_only=$(grep -c '^host' "$vm/tests.tsv" || true)
awk -F'\t' '
  $1 == "cmd" { binary[$2] = $3; filter[$2] = $4; order[++n] = $2 }
  $1 == "dir" { dir[$2] = $3 }
  $1 == "env" { env[$2] = ($2 in env) ? env[$2] "\037" $3 : $3 }
  END {
    for (i = 1; i <= n; i++) {
      # "-" for an empty field: a shell read would merge two tabs.
      t = order[i]; d = (dir[t] == "") ? "-" : dir[t]; e = (env[t] == "") ? "-" : env[t]
      key = d "\t" e "\t" binary[t]
      if (!(key in tests)) { keys[++m] = key; tests[key] = filter[t] } else tests[key] = tests[key] ":" filter[t]
      count[key]++
    }
    for (i = 1; i <= m; i++) print keys[i] "\t" tests[keys[i]] "\t" count[keys[i]]
  }' "$vm/tests.tsv" >"$vm/groups.tsv"

# The root: busybox, the test binaries without their debug sections at the paths ctest knows,
# the source tree they read their data from, and every arm64 library they load.
rootfs="$vm/root"
rm -rf "$rootfs"
arch_libs=/usr/lib/aarch64-linux-gnu
mkdir -p "$rootfs"/{bin,dev,proc,sys,tmp,etc} "$rootfs$arch_libs"
ln -s usr/lib "$rootfs/lib"
cp "$kit/busybox" "$rootfs/bin/busybox"
printf 'root:x:0:0:root:/tmp:/bin/sh\n' >"$rootfs/etc/passwd"
printf 'root:x:0:\n' >"$rootfs/etc/group"
printf '127.0.0.1 localhost\n::1 localhost\n' >"$rootfs/etc/hosts"
(cd "$root" && git ls-files -z | tar --null -T - -cf -) | (mkdir -p "$rootfs$root" && tar -C "$rootfs$root" -xf -)
fonts=$(sed -n 's/^SP_FONT_DIR:PATH=//p' "$dir/CMakeCache.txt")
mkdir -p "$rootfs$fonts" && cp -r "$fonts/." "$rootfs$fonts/"
libdirs=("$arch_libs" /usr/aarch64-linux-gnu/lib)
[ -n "$deps" ] && libdirs=("$deps/lib" /usr/aarch64-linux-gnu/lib "$arch_libs")
declare -A seen=()
pending=()
# What the GL tests load by name rather than link: Mesa's EGL and its software rasteriser.
for file in "$arch_libs/libEGL_mesa.so.0" "$arch_libs/dri/swrast_dri.so" \
  /usr/share/glvnd/egl_vendor.d/50_mesa.json; do
  [ -e "$file" ] || continue
  mkdir -p "$rootfs$(dirname "$file")"
  cp "$(realpath "$file")" "$rootfs$file"
  [[ $file == *.so* ]] && pending+=("$file")
done
while IFS=$'\t' read -r _ _ binary _ _; do
  [ -n "${seen[$binary]:-}" ] && continue
  seen[$binary]=1
  mkdir -p "$rootfs$(dirname "$binary")"
  aarch64-linux-gnu-strip --strip-debug -o "$rootfs$binary" "$binary"
  pending+=("$binary")
done <"$vm/groups.tsv"
while [ ${#pending[@]} -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  for lib in $(aarch64-linux-gnu-readelf -d "$file" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    [ -n "${seen[$lib]:-}" ] && continue
    seen[$lib]=1
    found=""
    for d in "${libdirs[@]}"; do
      if [ -e "$d/$lib" ]; then found=$(realpath "$d/$lib"); break; fi
    done
    [ -n "$found" ] || { echo "test-arm64: no arm64 $lib (for $file)" >&2; exit 1; }
    if [ -n "$deps" ]; then
      case "$file:$found" in
        "$dir"/*:"$arch_libs"/* | "$deps"/*:"$arch_libs"/*)
          echo "test-arm64: $file loads $found, not from $deps" >&2
          exit 1 ;;
      esac
    fi
    cp "$found" "$rootfs$arch_libs/$lib"
    pending+=("$found")
  done
done
loader=$(aarch64-linux-gnu-readelf -l "$(head -n 1 "$vm/groups.tsv" | cut -f 3)" |
  sed -n 's/.*interpreter: \(.*\)\]/\1/p')
for d in "${libdirs[@]}"; do
  if [ -e "$d/$(basename "$loader")" ]; then cp "$(realpath "$d/$(basename "$loader")")" "$rootfs$loader"; break; fi
done

# Inside: each group in a folder of its own, as many at a time as the machine has cores; each
# prints its gtest summary between markers the run below counts.
cp "$vm/groups.tsv" "$rootfs/groups.tsv"
cat >"$rootfs/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin HOME=/tmp TMPDIR=/tmp
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
ip link set lo up
run() {  # run N DIR ENV BINARY FILTER
  n=$1
  (
    cd "$2" 2>/dev/null || cd /tmp
    if [ "$3" != - ]; then
      IFS=$(printf '\037')
      for pair in $3; do export "$pair"; done
      unset IFS
    fi
    timeout 3000 "$4" --gtest_brief=1 --gtest_also_run_disabled_tests --gtest_filter="$5" >"/tmp/out.$n" 2>&1
    echo "vm-exit $?" >>"/tmp/out.$n"
  )
}
echo "vm: $(nproc) cores, running $(wc -l </groups.tsv) test binaries"
n=0
tab=$(printf '\t')
while IFS="$tab" read -r dir env binary filter count; do
  n=$((n + 1))
  run "$n" "$dir" "$env" "$binary" "$filter" &
  while [ "$(jobs -p | wc -l)" -ge "$(nproc)" ]; do sleep 1; done
done </groups.tsv
wait
# Printed one after the other only now, so no two runs' lines mix.
n=0
while IFS="$tab" read -r dir env binary filter count; do
  n=$((n + 1))
  echo "vm-begin $binary"
  cat "/tmp/out.$n"
  echo "vm-end $binary"
done </groups.tsv
echo "vm: done"
poweroff -f
EOF
chmod +x "$rootfs/init"
(cd "$rootfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$vm/initrd.gz"

tests=$(awk -F'\t' '{ n += $5 } END { print n + 0 }' "$vm/groups.tsv")
echo "test-arm64: $tests tests in $(wc -l <"$vm/groups.tsv") binaries on qemu-system-aarch64 ($cpus cores)" >&2
start=$SECONDS
timeout 7200 qemu-system-aarch64 -M virt -cpu cortex-a57 -smp "$cpus" -m 6144 -nographic -no-reboot -nic none \
  -kernel "$kit/vmlinuz" -initrd "$vm/initrd.gz" -append "console=ttyAMA0 rdinit=/init panic=-1 quiet" \
  </dev/null | tr -d '\r' >"$vm/console.log" || true
echo "test-arm64: the emulated run took $((SECONDS - start)) s (console: $vm/console.log)" >&2

# Every group's tests pass only with its gtest summary saying so and a zero exit.
awk -F'\t' -v console="$vm/console.log" '
  BEGIN {
    while ((getline line < console) > 0) {
      if (line ~ /^vm-begin /) { b = substr(line, 10); out[b] = "" }
      else if (line ~ /^vm-end /) b = ""
      else if (b != "") out[b] = out[b] line "\n"
    }
  }
  {
    o = out[$3]; want = $5; passed = 0
    if (match(o, /\[  PASSED  \] [0-9]+ test/)) { split(substr(o, RSTART + 13), a, " "); passed = a[1] }
    # A test that skips itself (GTEST_SKIP) did not fail.
    if (match(o, /\[  SKIPPED \] [0-9]+ test/)) { split(substr(o, RSTART + 13), a, " "); passed += a[1] }
    # A run that ends badly after its tests (a crash at exit, a leak, the timeout) fails them all.
    failed = (match(o, /vm-exit 0\n/) || passed < want) ? want - passed : want
    if (failed != 0) {
      printf "test-arm64: %s: %d of %d failed\n", $3, failed, want > "/dev/stderr"
      printf "%s", (o == "" ? "  (no output: it did not run or hung)\n" : o) > "/dev/stderr"
    }
    total_passed += want - failed; total_failed += failed
  }
  END { printf "arm64: %d passed, %d failed\n", total_passed, total_failed; exit total_failed != 0 }' \
  "$vm/groups.tsv" || status=$?
[ "$host_only" -gt 0 ] && echo "test-arm64: $host_only tests are build checks that run natively" >&2
exit "${status:-0}"
