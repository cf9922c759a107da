#!/usr/bin/env bash
# The wall-flick leaderboard and picture cache outlive stickerhost: a game played in one run is
# listed again when a second run starts with the same --data, and the pictures come from the
# cache while the content server has none. The legacy "leaderboard" key moves to its collection
# for the legacy collections only. A store damaged on disk still shows the lists that read well.
#
#   leaderboard_restart_test.sh STICKERHOST SOURCE_DIR
set -euo pipefail
host=$1
root=$2
command -v python3 > /dev/null || { echo "python3 is needed to read the preferences"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
config=$root/samples/wall_flick/config.json
mkdir -p "$work/empty"

fail() {
  echo "FAILED: $*"
  for f in "$work"/*.out; do
    echo "--- $f"
    grep -v "Distance:" "$f" || true
  done
  exit 1
}
expect() {  # expect FILE TEXT: a line of FILE contains TEXT
  grep -qF -- "$2" "$1" || fail "$(basename "$1") lacks: $2"
}
run() {  # run NAME DATA SERVE [OPTIONS...] < script
  local name=$1 data=$2 serve=$3
  shift 3
  "$host" --platform android --development --logs --seed 1 --data "$data" --serve "$serve" "$@" \
    --script - > "$work/$name.out" 2>&1 || fail "$name exited with $?"
}
stored() {  # stored DATA KEY: the text under KEY in the preferences, or nothing
  python3 - "$1/preferences.json" "$2" << 'EOF'
import json, sys
values = json.load(open(sys.argv[1], encoding="utf-8"))
if sys.argv[2] in values:
    print(values[sys.argv[2]])
EOF
}

# ---- one game, then a second run with the same data folder ----

data=$work/data
run first "$data" "$root/samples" --live 2 << EOF
frames 1
sendfile Bridge RODIROZ_SetupScene $config
frames 5
click PlayButton
frames 10
touch down 0 540 400
frames 1
touch up 0 540 400
wait 22
send Bridge RODIROZ_GetState
frames 1
EOF
expect "$work/first.out" 'log: Scored: '
expect "$work/first.out" 'log: Game Over'
list=$(grep -o '{"scoreList":\[{"date":"[^"]*","score":[0-9]*}\]}' "$work/first.out" | tail -n 1)
[[ -n $list ]] || fail "no one-game leaderboard in the first run's state messages"
[[ $(stored "$data" scores_samplewall) == "$list" ]] || fail "scores_samplewall is not $list"
for n in 01 02 03 04 05; do
  cmp -s "$data/samplewall_$n.png" "$root/samples/wall_flick/stickers/$n.png" ||
    fail "picture $n is not in the cache as served"
done
cmp -s "$data/cover_samplewall" "$root/samples/wall_flick/cover.png" || fail "no cached cover"

# The server now has no pictures: what shows comes from the cache, read off the frames.
run second "$data" "$work/empty" << EOF
frames 1
sendfile Bridge RODIROZ_SetupScene $config
frames 5
untildump Cards/Card[0] "samplewall_01.png" 10
untildump Cover "cover_samplewall" 10
dump HighScoreButton
dump Cards/Card[0]
dump Cover
EOF
expect "$work/second.out" 'log: Loaded: 1 scores'
expect "$work/second.out" "host: RODIROZ_onState {\"currentState\":\"GameState_Start\",\"scores\":$list}"
expect "$work/second.out" 'dump: HighScoreButton {"name":"HighScoreButton","active":true'
expect "$work/second.out" '"mainTexture":"samplewall_01.png"'
expect "$work/second.out" '"mainTexture":"cover_samplewall"'
if grep -q 'log: error: ' "$work/second.out"; then fail "the second run downloaded"; fi

# ---- the legacy key ----

legacy='{"scoreList":[{"date":"01 Jan 2020","score":55}]}'
for id in lgcalbumb samplewall; do
  mkdir -p "$work/$id"
  python3 - "$work/$id/preferences.json" "$legacy" << 'EOF'
import json, sys
json.dump({"leaderboard": sys.argv[2], "scores_lgcalbumb": "{\"scoreList\":[]}"},
          open(sys.argv[1], "w", encoding="utf-8"))
EOF
  sed "s/\"samplewall\"/\"$id\"/" "$config" > "$work/$id.json"
  run "legacy_$id" "$work/$id" "$root/samples" << EOF
frames 1
sendfile Bridge RODIROZ_SetupScene $work/$id.json
frames 5
EOF
done
# A legacy collection takes the old list over its own and the old key goes.
expect "$work/legacy_lgcalbumb.out" 'log: Loaded: 1 scores'
expect "$work/legacy_lgcalbumb.out" \
  "host: RODIROZ_onState {\"currentState\":\"GameState_Start\",\"scores\":$legacy}"
[[ $(stored "$work/lgcalbumb" scores_lgcalbumb) == "$legacy" ]] || fail "scores_lgcalbumb not moved"
[[ -z $(stored "$work/lgcalbumb" leaderboard) ]] || fail "the legacy key is still there"
# Any other collection leaves it alone.
expect "$work/legacy_samplewall.out" 'log: Loaded: 0 scores'
[[ $(stored "$work/samplewall" leaderboard) == "$legacy" ]] || fail "the legacy key was touched"

# ---- a damaged store ----

# A repeated name (the first list counts), a value that is not a text, and a cut at the end.
damaged=$work/damaged
mkdir -p "$damaged"
kept='{"scoreList":[{"date":"01 Jan 2025","score":88}]}'
python3 - "$damaged/preferences.json" "$kept" << 'EOF'
import json, sys
first = json.dumps({"scores_samplewall": sys.argv[2]})[:-1]
open(sys.argv[1], "w", encoding="utf-8").write(
    first + r',"volume":7,"scores_samplewall":"{\"scoreList\":[]}","scores_x":"{\"sc')
EOF
cp "$damaged/preferences.json" "$work/damaged.json"
for name in damaged damaged_again; do
  run "$name" "$damaged" "$root/samples" << EOF
frames 1
sendfile Bridge RODIROZ_SetupScene $config
frames 5
EOF
  expect "$work/$name.out" 'log: Loaded: 1 scores'
  expect "$work/$name.out" \
    "host: RODIROZ_onState {\"currentState\":\"GameState_Start\",\"scores\":$kept}"
done
expect "$work/damaged.out" "error: Preferences: $damaged/preferences.json is damaged"
expect "$work/damaged.out" \
  "kept as $damaged/preferences.json.corrupt-1, going on with the 1 entry that reads well"
cmp -s "$damaged/preferences.json.corrupt-1" "$work/damaged.json" || fail "the damaged file changed"
# What read well was written back: the next start finds nothing wrong.
if grep -q 'error: Preferences' "$work/damaged_again.out"; then fail "still damaged"; fi
[[ $(stored "$damaged" scores_samplewall) == "$kept" ]] || fail "scores_samplewall is not $kept"

echo "ok: leaderboard and pictures survive a restart; the legacy key migrates; a damaged store" \
  "keeps what reads well"
