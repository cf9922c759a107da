#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (Address- and UndefinedBehaviorSanitizer)
# and runs each for a fixed time from the seed corpus: the repository's samples and
# tests/fuzz/corpus/<target>.
#   scripts/fuzz.sh                     every target for 20 s (what scripts/test.sh --fuzz and CI run)
#   scripts/fuzz.sh -t 3600 picture     one target for an hour
#   scripts/fuzz.sh -j 4 ...            up to four targets at a time
# Inputs that crash, leak or break a property are written as files to build/fuzz/found/<target>/
# (-o DIR for another folder, e.g. -o tests/fuzz/found for a long run); once the fault is mended,
# move them into tests/fuzz/corpus/<target>/ so every later run tries them first. New inputs that
# only reach new code stay in build/fuzz/work/<target>/. Exits 1 when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=20
parallel=1
found="$root/build/fuzz/found"
while getopts "t:j:o:" opt; do
  case "$opt" in
    t) seconds=$OPTARG ;;
    j) parallel=$OPTARG ;;
    o) found=$(realpath -m "$OPTARG") ;;
    *) echo "usage: fuzz.sh [-t seconds] [-j parallel] [-o found-folder] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=(json_codec recognition picture rtl web_link color script preferences module)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

bash "$root/scripts/install-deps.sh"
dir="$root/build/fuzz"
jobs=$(nproc 2>/dev/null || echo 2)
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DSP_FUZZ=ON -DSP_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target "${targets[@]/#/fuzz_}" >&2

# Copies files under names that keep their place in the repository, so none overwrites another.
take() {
  local out=$1 f
  shift
  for f in "$@"; do cp "$f" "$out/$(echo "${f#"$root"/}" | tr / _)"; done
}

# Seeds from the samples, by what each target reads.
seeds() {
  local target=$1 out=$2
  rm -rf "$out"
  mkdir -p "$out"
  [ -d "$root/tests/fuzz/corpus/$target" ] && cp "$root/tests/fuzz/corpus/$target/"* "$out/" 2>/dev/null || true
  case "$target" in
    json_codec | preferences)
      mapfile -t files < <(find "$root/samples" "$root/resources" "$root/tests/e2e/data" -name '*.json')
      take "$out" "${files[@]}" ;;
    recognition) take "$out" "$root/tests/e2e/data/"scanner_*.json ;;
    picture)
      mapfile -t files < <(find "$root/samples" -size -40k \( -name '*.png' -o -name '*.jpg' \))
      take "$out" "${files[@]}" ;;
    rtl) take "$out" "$root/resources/localization/"*.json ;;
    web_link) take "$out" "$root/samples/scanner/config.json" ;;
    color) take "$out" "$root/samples/dice_football/game_config.json" ;;
    script) take "$out" "$root/samples/demo.script" "$root/tests/e2e/"*.script ;;
    module)
      # A command byte (its place in the target's table), then the text.
      { printf '\x00'; cat "$root/samples/wall_flick/config.json"; } >"$out/wall_flick"
      { printf '\x01'; cat "$root/samples/scanner/config.json"; } >"$out/scanner"
      { printf '\x02'; cat "$root/samples/dice_football/game_config.json"; } >"$out/dice"
      { printf '\x03\0\x07he\0\x08IL'; } >"$out/rtl"
      { printf '\x00'; cat "$root/samples/wall_flick/config.json"; printf '\0\x0c\0\x0d\0\x0e\0\x0f'; } >"$out/wall_flick_game" ;;
  esac
}

run() {
  local target=$1
  local work="$dir/work/$target" seed="$dir/seeds/$target" log="$dir/logs/$target.log"
  mkdir -p "$work" "$found/$target" "$dir/logs"
  seeds "$target" "$seed"
  local limits=(-rss_limit_mb=3072)
  # No allocation may exceed what the total-pixel cap allows, with room for the decoders' own.
  [ "$target" = picture ] && limits+=(-malloc_limit_mb=200)
  local status=0 scratch
  # The targets' own scratch folders (named after their process) go with the run.
  scratch=$(mktemp -d)
  TMPDIR=$scratch ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/tests/fuzz/fuzz_$target" "$work" "$seed" -max_total_time="$seconds" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$found/$target/" "${limits[@]}" >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$status" -eq 0 ]; then
    echo "fuzz $target: $runs executions in ${seconds} s, nothing found"
  else
    echo "fuzz $target: FOUND after $runs executions (exit $status), see $log and $found/$target/"
    grep -E "ERROR|property broken|SUMMARY" "$log" | head -5
  fi
  return "$status"
}

failed=0
pids=()
for target in "${targets[@]}"; do
  run "$target" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
