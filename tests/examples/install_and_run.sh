#!/usr/bin/env bash
# install_and_run.sh BUILD_DIR WORK_DIR SANITIZED: installs the build into WORK_DIR/prefix and runs
# examples/run.sh against it.
set -euo pipefail
build=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
if [ "$3" = 1 ]; then
  # An instrumented library needs the sanitizer runtimes in every program that links it.
  export EXAMPLE_FLAGS="-fsanitize=address,undefined"
fi
bash "$root/examples/run.sh" "$work/prefix" "$work"
