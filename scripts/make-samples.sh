#!/usr/bin/env bash
# Makes the first-run folder samples/: a tagged MP3 with its lyrics, a MIDI file with a title,
# a WAVE file and a small AVI. Everything is synthesised here.
set -euo pipefail
cd "$(dirname "$0")/.."
out=samples
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A six-second chord, MPEG-1 Layer III with an ID3 tag, and its timed lyrics.
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=6" -f lavfi -i "sine=frequency=554:duration=6" \
  -filter_complex "[0][1]amerge=inputs=2,volume=0.5" -ar 44100 "$tmp/tone.wav"
lame --quiet -b 64 --tt "Vesprine Tone" --ta "Vesprine Ensemble" --tl "Samples" --ty 2026 \
  --tc "Made by the sample script" --tg "Ambient" "$tmp/tone.wav" "$out/Vesprine Tone.mp3"
cat > "$out/Vesprine Tone.txt" <<'LRC'
[ti:Vesprine Tone]
[ar:Vesprine Ensemble]
[00:00.00]A tone begins
[00:01.00]Four hundred and forty
[00:02.00]and a third above
[00:03.00]held for a while
[00:04.00]fading into the evening
[00:05.00]（おわり）
LRC

# A MIDI melody with a title.
python3 scripts/make_midi.py "$out/Vesprine Theme.mid" "Vesprine Theme"

# Two seconds of a falling sweep, 22.05 kHz mono PCM.
sox -n -r 22050 -c 1 -b 16 "$out/Sweep.wav" synth 2 sine 880-220 vol 0.5

# Three seconds of a test picture with a tone, MJPEG video and PCM sound.
ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=160x120:rate=10:duration=3" \
  -f lavfi -i "sine=frequency=330:duration=3" -c:v mjpeg -q:v 14 -c:a pcm_u8 -ar 11025 -ac 1 \
  "$out/Test Picture.avi"
ls -l "$out"
