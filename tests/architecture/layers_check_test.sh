#!/usr/bin/env bash
# The layer check must refuse each upward include and each link its table does not name: every
# case runs the check on a copy of src/ and docs/ with one such change.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
check="$root/tests/architecture/layers_check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# file|line to put first
cases=(
  "src/bridge/bridge.cpp|#include \"localisation/localization_manager.h\""
  "src/localisation/localization_manager.cpp|#include \"shared_ui/downloader_utils.h\""
  "src/engine/net/http.cpp|#include \"engine/audio/audio.h\""
  "src/engine/picture/texture.cpp|#include \"engine/core/log.h\""
  "src/engine/input/gestures.cpp|#include \"engine/ui/ui.h\""
  "src/engine/base/files.h|#include \"engine/core/engine.h\""
  "src/wall_flick/sticker.cpp|#include \"scanner/records.h\""
  "src/engine/storage/CMakeLists.txt|target_link_libraries(sp_storage PUBLIC sp_net)"
)
for c in "${cases[@]}"; do
  file=${c%%|*}
  line=${c#*|}
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$root/src" "$root/docs" "$work/tree/"
  sed -i "1i $line" "$work/tree/$file"
  if bash "$check" "$work/tree" >"$work/out" 2>&1; then
    echo "FAIL: the check passed with \"$line\" in $file"
    status=1
  else
    echo "ok: refused \"$line\" in $file: $(head -n 1 "$work/out")"
  fi
done
# And the tree as it is passes.
bash "$check" "$root" || status=1
exit $status
