#!/usr/bin/env bash
# Fails when an include points up the layers (docs/architecture.md draws them):
#   - the engine core (platform/base, platform/core) includes no service;
#   - only the renderers and the module include a renderer;
#   - nothing in the engine layer includes a module-wide service, an experience or the module;
#   - the module-wide services include no experience, and no experience includes another.
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root/src" || exit 2
status=0

# includes FOLDER PATTERN: the includes below FOLDER whose target matches PATTERN.
includes() { grep -rnoE "#include \"($2)/" "$1" --include='*.h' --include='*.cpp' 2>/dev/null; }
refuse() {
  local why=$1 hits=$2
  [ -z "$hits" ] && return
  echo "layers: $why:"
  echo "$hits" | sed 's/^/  /'
  status=1
}

experiences='wall_flick|dice_football|scanner'
module_wide='bridge|localisation|shared_ui'

for core in platform/base platform/core; do
  refuse "$core includes a service" "$(includes $core 'platform/[a-z0-9_]+' | grep -vE '"platform/(base|core)/')"
done
refuse "platform/base includes the core" "$(includes platform/base 'platform/core')"
for dir in platform/*/; do
  dir=${dir%/}
  case $dir in platform/render*) continue ;; esac
  refuse "$dir includes a renderer" "$(includes "$dir" 'platform/render[a-z0-9_]*')"
done
for dir in $(echo "$module_wide|$experiences" | tr '|' ' '); do
  refuse "$dir includes a renderer" "$(includes "$dir" 'platform/render[a-z0-9_]*')"
done
refuse "the engine layer includes what sits above it" \
  "$(includes platform "$module_wide|$experiences|module|jni")"
for dir in $(echo "$module_wide" | tr '|' ' '); do
  refuse "$dir includes an experience or the module" "$(includes "$dir" "$experiences|module|jni")"
done
for dir in $(echo "$experiences" | tr '|' ' '); do
  others=$(echo "$experiences" | tr '|' '\n' | grep -vx "$dir" | paste -sd'|')
  refuse "$dir includes another experience or the module" "$(includes "$dir" "$others|module|jni")"
done

[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
