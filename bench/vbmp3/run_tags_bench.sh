#!/usr/bin/env bash
# Prints the CPU time per file of reading tags (vbmp3_getFileTagInfo) over 1,000 tagged copies of
# a short MP3, beside the engine's former TagLib read and TagLib's FileRef on the same files.
# Usage: bench/vbmp3/run_tags_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench=$build/bin/vbmp3_tags_bench
[ -x "$bench" ] || { echo "build vbmp3_tags_bench first (cmake --build $build --target vbmp3_tags_bench)" >&2; exit 1; }
work=${VBMP3_BENCH_DIR:-${TMPDIR:-/tmp}/vbmp3-bench}
mkdir -p "$work"
if [ ! -s "$work/copies/track_1000.mp3" ]; then
  sox -n -r 44100 -c 2 -b 16 "$work/s.wav" synth 0.2 sine 440 2>/dev/null
  lame --quiet -b 128 "$work/s.wav" "$work/s.mp3"
  rm -f "$work/s.wav"
  python3 "$here/../player/tag_copies.py" "$work/s.mp3" "$work/copies" 1000
fi
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
"$bench" "$work/copies" 9
