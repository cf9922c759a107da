#!/usr/bin/env bash
# A crash while the wall-flick game saves its leaderboard never damages the store. stickerhost
# plays one-card games back to back, each of its own collection so that every game ends with a
# save, and is killed with SIGKILL at random moments. After each kill the preferences must still
# read, every leaderboard in them must be whole, and every list seen before must still be there
# unchanged: each one is either the old list or, for the game under way, the new one.
#
#   kill_test.sh STICKERHOST [KILLS]
set -euo pipefail
host=$1
kills=${2:-30}
command -v python3 > /dev/null || { echo "python3 is needed to read the preferences"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data

# An endless host for run $1: games of one card flicked by a random drag, each over within 100
# frames and each under a new collection identifier.
feed() {
  local run=$1 game=0
  printf 'frames 1\n'
  while :; do
    printf 'send Bridge RODIROZ_SetupScene {"collectionId":"r%dg%d","stickerList":[{}]}\n' \
      "$run" $((game++))
    printf 'frames 3\nclick PlayButton\nframes 20\n'
    local x=540 y=400 steps=$((RANDOM % 7 + 2)) dx=$((RANDOM % 41 - 20)) dy=$((RANDOM % 80 + 30))
    printf 'touch down 0 %d %d\nframes 1\n' $x $y
    for ((s = 0; s < steps; s++)); do
      x=$((x + dx)) y=$((y + dy))
      printf 'touch move 0 %d %d\nframes 1\n' $x $y
    done
    printf 'touch up 0 %d %d\nframes 70\n' $x $y
  done
}

# Validates the store against what the last check saw, records what it sees now and prints
# the number of lists.
check() {
  python3 - "$data" "$work/seen.json" << 'EOF'
import json, os, sys
data, seen_file = sys.argv[1], sys.argv[2]
damaged = [n for n in (os.listdir(data) if os.path.isdir(data) else []) if ".corrupt-" in n]
if damaged:
    sys.exit(f"the store was found damaged and set aside: {damaged}")
seen = json.load(open(seen_file)) if os.path.exists(seen_file) else {}
path = os.path.join(data, "preferences.json")
if not os.path.exists(path):
    if seen:
        sys.exit("the preferences file disappeared")
    print(0)  # killed before the first save
    sys.exit(0)
with open(path, encoding="utf-8") as f:
    values = json.load(f)
if not isinstance(values, dict) or not all(isinstance(v, str) for v in values.values()):
    sys.exit("the preferences are not an object of texts")
for key, text in values.items():
    board = json.loads(text)["scoreList"]
    scores = [entry["score"] for entry in board]
    if not board or len(board) > 10 or scores != sorted(scores, reverse=True):
        sys.exit(f"{key} is not a best-first top ten: {text}")
    if not all(isinstance(e["date"], str) and isinstance(e["score"], int) for e in board):
        sys.exit(f"{key} has a damaged entry: {text}")
for key, text in seen.items():
    if values.get(key) != text:
        sys.exit(f"{key} was {text} and is now {values.get(key)}")
json.dump(values, open(seen_file, "w"))
print(len(values))
EOF
}

grew=0
count=0
start=$SECONDS
for ((i = 1; i <= kills; i++)); do
  "$host" --platform android --seed "$i" --data "$data" --script - < <(feed "$i") > /dev/null 2>&1 &
  pid=$!
  sleep "0.$((RANDOM % 9 + 1))$((RANDOM % 10))"
  kill -KILL "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  now=$(check) || { echo "FAILED after kill $i"; exit 1; }
  if ((now > count)); then ((++grew)); fi
  count=$now
done
((count > 0)) || { echo "FAILED: no game was ever saved"; exit 1; }
echo "ok: $kills kills in $((SECONDS - start)) s; $count leaderboards stored, new ones after $grew kills"
