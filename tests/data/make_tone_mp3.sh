#!/usr/bin/env bash
# Makes the MP3 clips of tests/data from sine tones (needs python3 and Debian's lame).
# Usage: bash tests/data/make_tone_mp3.sh   (writes next to this script)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# tone SECONDS RATE CHANNELS HZ OUT.wav
tone() {
  python3 - "$@" <<'PY'
import math, struct, sys, wave
seconds, rate, channels, hz, out = float(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
n = int(seconds * rate)
with wave.open(out, "wb") as w:
    w.setnchannels(channels)
    w.setsampwidth(2)
    w.setframerate(rate)
    frames = bytearray()
    for i in range(n):
        v = int(0.5 * 32767 * math.sin(2 * math.pi * hz * i / rate))
        frames += struct.pack("<h", v) * channels
    w.writeframes(bytes(frames))
PY
}

tone 2.0 44100 1 440 "$tmp/tone_mono.wav"
lame --quiet --noreplaygain -b 64 -m m --add-id3v2 --tt "Test tone" "$tmp/tone_mono.wav" "$here/tone_2s_mono_44k.mp3"

tone 1.0 22050 2 660 "$tmp/tone_stereo.wav"
lame --quiet --noreplaygain -b 64 -m j "$tmp/tone_stereo.wav" "$here/tone_1s_stereo_22k.mp3"
