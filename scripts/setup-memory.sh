#!/usr/bin/env bash
# The heap and resident set over many setups of each experience, through the public API against
# the sample content (served on 127.0.0.1 and offline), each setup alone and followed by a
# clearGame: builds the benchmarks and runs bench/setup_memory_bench for the full count.
#   scripts/setup-memory.sh [COUNT [BENCHMARK OPTIONS...]]   COUNT: setups per case, 10000
# heap_growth_pct compares the heap in use after the last setup with that after the first 100.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-10000}
shift || true
dir=$(bash "$root/scripts/build.sh" bench | tail -n 1)
SP_SETUPS=$count "$dir/bench/setup_memory_bench" "$@"
