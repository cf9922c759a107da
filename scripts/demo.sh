#!/usr/bin/env bash
# The demo: builds the module and the host simulator, starts the sample content server and plays
# the demo script, printing every call the module makes to its host.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
# The same build as the tests (build/debug), so the two commands build once.
dir=$(bash "$root/scripts/build.sh" debug | tail -n 1)
exec "$dir/apps/stickerhost/stickerhost" --platform android --development --logs \
  --serve "$root/samples" --recognizer "$root/samples/scanner/recognition" --script "$root/samples/demo.script" "$@"
