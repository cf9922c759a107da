#!/usr/bin/env bash
# Runs every command of the README's `sh` blocks as written, from the repository root, in order,
# and fails on the first that fails. `bash scripts/test.sh` lines are left out: CI runs that
# command as a step of its own. The benchmarks run briefly (BENCHMARK_MIN_TIME), the results are
# not looked at.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export BENCHMARK_MIN_TIME=${BENCHMARK_MIN_TIME:-0.01}
mapfile -t commands < <(awk '
  /^```sh$/ { inside = 1; line = ""; next }
  /^```/ { inside = 0; next }
  inside {
    if (sub(/\\$/, "")) { line = line $0; next }
    line = line $0
    if (line !~ /^[[:space:]]*(#|$)/) print line
    line = ""
  }' README.md)
[ ${#commands[@]} -gt 0 ] || { echo "check-readme: no sh blocks in README.md" >&2; exit 1; }
for command in "${commands[@]}"; do
  case "$command" in
    "bash scripts/test.sh"*) continue ;;
  esac
  echo "check-readme: $command" >&2
  if ! bash -euo pipefail -c "$command" >/tmp/check-readme.$$ 2>&1; then
    tail -n 40 /tmp/check-readme.$$ >&2
    rm -f /tmp/check-readme.$$
    echo "check-readme: FAILED: $command" >&2
    exit 1
  fi
  rm -f /tmp/check-readme.$$
done
echo "check-readme: ${#commands[@]} commands ran" >&2
