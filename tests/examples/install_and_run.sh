#!/usr/bin/env bash
# install_and_run.sh BUILD_DIR WORK_DIR SANITIZED: installs the build into WORK_DIR/prefix and runs
# examples/run.sh against it; checks the Java door and the sample services install with it (and
# that the module's component alone leaves them out), and runs the installed sample services.
set -euo pipefail
build=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake --install "$build" --prefix "$work/module-only" --component module >/dev/null
java=(lib/libstickerplay_jni.so share/java/stickerplay.jar
  share/stickerplay/java/com/velmora/stickerplay/StickerplayNative.java
  share/stickerplay/java/com/velmora/stickerplay/StickerplaySettings.java)
services=(bin/stickerplay-sample-services share/stickerplay/samples/demo.script)
check() {  # check BUILT_FILE FILE...: installed when the build made the first, never module-only
  local built=$1 f
  shift
  for f in "$@"; do
    if [ -e "$built" ] && [ ! -e "$work/prefix/$f" ]; then
      echo "install_and_run: $f is not installed" >&2
      exit 1
    fi
    if [ -e "$work/module-only/$f" ]; then
      echo "install_and_run: the module component installs $f" >&2
      exit 1
    fi
  done
}
check "$build/src/jni/libstickerplay_jni.so" "${java[@]}"
check "$build/apps/sample_servers/stickerplay-sample-services" "${services[@]}"
[ -e "$work/module-only/lib/libstickerplay.a" ] || [ -e "$work/module-only/lib/libstickerplay.so" ] ||
  { echo "install_and_run: the module component installs no library" >&2; exit 1; }
if [ "$3" = 1 ]; then
  # An instrumented library needs the sanitizer runtimes in every program that links it.
  export EXAMPLE_FLAGS="-fsanitize=address,undefined"
fi
bash "$root/examples/run.sh" "$work/prefix" "$work"
if [ -e "$work/prefix/bin/stickerplay-sample-services" ]; then
  bash "$root/tests/examples/sample_services.sh" "$work/prefix" "$work/services"
fi
