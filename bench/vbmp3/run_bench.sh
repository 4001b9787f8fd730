#!/usr/bin/env bash
# Prints the MP3 engine's figures beside reference tools on the same files, in the same run:
#   decode throughput against `mpg123 -t`        (goal: ratio >= 0.95)
#   CPU time of 60 s real-time playback against `ffplay -nodisp -autoexit`, both on SDL's
#   dummy driver                                  (goal: ratio <= 0.8)
#   time from vbmp3_seek to the first new sample, 60 minutes into a 2-hour file (goal < 10 ms)
#   wake-ups a second of the engine's and the output's threads while playing and while paused
# Usage: bench/vbmp3/run_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench=$build/bin/vbmp3_bench
[ -x "$bench" ] || { echo "build vbmp3_bench first (cmake --build $build --target vbmp3_bench)" >&2; exit 1; }
export SDL_AUDIODRIVER=dummy
work=${VBMP3_BENCH_DIR:-${TMPDIR:-/tmp}/vbmp3-bench}
mkdir -p "$work"

# Media: 5 minutes of music-like sound (chords with noise) at 44.1 kHz stereo, 192 kbit/s;
# the 2-hour file is 12 copies of 10 minutes, remuxed with an Info header.
if [ ! -s "$work/five.mp3" ]; then
  sox -n -r 44100 -c 2 -b 16 "$work/five.wav" synth 300 sine 220 sine 330 sine 440 pinknoise vol 0.3 2>/dev/null
  lame --quiet -b 192 "$work/five.wav" "$work/five.mp3"
  rm -f "$work/five.wav"
fi
if [ ! -s "$work/two_hours.mp3" ]; then
  sox -n -r 44100 -c 2 -b 16 "$work/ten.wav" synth 600 sine 440 sine 660 vol 0.4 2>/dev/null
  lame --quiet -b 128 -t "$work/ten.wav" "$work/ten.mp3"
  rm -f "$work/ten.wav"
  for _ in $(seq 12); do cat "$work/ten.mp3"; done > "$work/raw.mp3"
  ffmpeg -v error -y -i "$work/raw.mp3" -c copy -write_xing 1 "$work/two_hours.mp3"
  rm -f "$work/raw.mp3" "$work/ten.mp3"
fi

min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "== decode throughput: five.mp3 (300 s), best of 5 =="
ref_wall=""; ref_cpu=""; eng_wall=""; eng_cpu=""
for _ in 1 2 3 4 5; do
  /usr/bin/time -f '%e %U %S' -o "$work/mpg123.time" mpg123 -q -t "$work/five.mp3" >/dev/null 2>&1
  read -r w u s < "$work/mpg123.time"
  ref_wall=$(min "$ref_wall" "$w"); ref_cpu=$(min "$ref_cpu" "$(echo "$u + $s" | bc -l)")
  read -r w c < <("$bench" decode "$work/five.mp3")
  eng_wall=$(min "$eng_wall" "$w"); eng_cpu=$(min "$eng_cpu" "$c")
done
printf 'mpg123 -t      %7.3f s wall  %7.3f s CPU  (%6.0f x real time)\n' "$ref_wall" "$ref_cpu" "$(echo "300 / $ref_wall" | bc -l)"
printf 'libvbmp3       %7.3f s wall  %7.3f s CPU  (%6.0f x real time; decoding, buffering and mixing)\n' \
  "$eng_wall" "$eng_cpu" "$(echo "300 / $eng_wall" | bc -l)"
printf 'ratio (engine throughput / mpg123): wall %.3f, per CPU second %.3f   goal >= 0.95\n' \
  "$(echo "$ref_wall / $eng_wall" | bc -l)" "$(echo "$ref_cpu / $eng_cpu" | bc -l)"

echo "== CPU time of 60 s real-time playback, dummy driver =="
read -r eng_cpu eng_pos eng_underruns < <("$bench" play "$work/five.mp3" 60)
/usr/bin/time -f '%U %S' -o "$work/ffplay.time" \
  ffplay -nodisp -autoexit -loglevel quiet -t 60 "$work/five.mp3" </dev/null >/dev/null 2>&1
ff_cpu=$(tail -1 "$work/ffplay.time" | awk '{print $1 + $2}')
printf 'ffplay         %7.3f s CPU\n' "$ff_cpu"
printf 'libvbmp3       %7.3f s CPU  (position after the run: %s s, underruns: %s)\n' "$eng_cpu" "$eng_pos" "$eng_underruns"
printf 'ratio (engine / ffplay)  %.3f   goal <= 0.8\n' "$(echo "$eng_cpu / $ff_cpu" | bc -l)"

echo "== seek 60 minutes into two_hours.mp3 =="
read -r median p90 worst first < <("$bench" seek "$work/two_hours.mp3" 60)
printf 'vbmp3_seek to the first new sample: median %s ms, 90th percentile %s ms, worst %s ms   goal < 10 ms\n' \
  "$median" "$p90" "$worst"
printf '  (a seek straight after vbmp3_open: %s ms)\n' "$first"

echo "== wake-ups of the engine's and the output's threads, five.mp3 =="
read -r woken_playing woken_paused < <("$bench" wakeups "$work/five.mp3")
printf 'while playing %s/s, while paused %s/s (the clock output; an SDL device adds its own thread)\n' \
  "$woken_playing" "$woken_paused"
