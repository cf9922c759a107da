#!/usr/bin/env bash
# sample_services.sh PREFIX WORK_DIR: runs the installed stickerplay-sample-services as another
# host would: reads its addresses and CA file, fetches a sample file, has a camera picture
# recognised over HTTPS trusting only that CA, and stops it with SIGTERM.
set -euo pipefail
prefix=$1
work=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$work"
out="$work/sample_services.out"
"$prefix/bin/stickerplay-sample-services" >"$out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^ca: ' "$out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; exit 1; }
  sleep 0.1
done
value() { sed -n "s/^$1: //p" "$out"; }
content=$(value content)
recognition=$(value recognition)
ca=$(value ca)
echo "sample services: content $content, recognition $recognition, ca $ca"
[[ $content == http://127.0.0.1:* && $recognition == https://127.0.0.1:* && -f $ca ]] ||
  { echo "sample_services: unexpected start lines:" >&2; cat "$out" >&2; exit 1; }

curl -sf "$content/scanner/config.json" | cmp - "$root/samples/scanner/config.json"
answer=$(curl -sf --cacert "$ca" -H 'Content-Type: image/jpeg' \
  --data-binary @"$root/samples/scanner/camera/item-goal.jpg" "$recognition/search")
case "$answer" in
  '[{"score":'*'"id":"item-goal"}'*) ;;
  *) echo "sample_services: recognition answered $answer" >&2; exit 1 ;;
esac
grep -q '^recognizer: POST /search .* -> 200 ' "$out" ||
  { echo "sample_services: no request line:" >&2; cat "$out" >&2; exit 1; }

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
[ "$status" -eq 0 ] || { echo "sample_services: exit $status after SIGTERM" >&2; exit 1; }
[ ! -e "$ca" ] || { echo "sample_services: $ca left behind" >&2; exit 1; }
echo "sample_services: ok"
