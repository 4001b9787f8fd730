#!/usr/bin/env bash
# Prints the wall time of a tag write into a 5-minute MP3 where the new tag fits in place and where
# it grows (a copy of the file), and the time and peak memory of reading the zlib-bomb fixture of
# the tag-write tests (goal: a few milliseconds and a few MB, where the full inflate took 17 s and
# 3 GB).
# Usage: bench/vbmp3/run_write_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
bench=$build/bin/vbmp3_write_bench
[ -x "$bench" ] || { echo "build vbmp3_write_bench first (cmake --build $build --target vbmp3_write_bench)" >&2; exit 1; }
work=${VBMP3_BENCH_DIR:-${TMPDIR:-/tmp}/vbmp3-write-bench}
mkdir -p "$work"
[ -s "$work/fixtures/bomb.mp3" ] || python3 "$here/../../tests/vbmp3/make_write_fixtures.py" "$work/fixtures"
if [ ! -s "$work/long_padded.mp3" ]; then
  sox -n -r 44100 -c 2 -b 16 "$work/long.wav" synth 300 sine 440 2>/dev/null
  lame --quiet -b 128 "$work/long.wav" "$work/long.mp3"
  rm -f "$work/long.wav"
  python3 - "$work" <<'PY'
import struct, sys
work = sys.argv[1]
audio = open(work + "/long.mp3", "rb").read()
def frame(fid, body):
    return fid.encode() + struct.pack(">I", len(body)) + b"\0\0" + body
frames = frame("TIT2", b"\0Old title") + frame("TPE1", b"\0Artist") + frame("APIC", b"\0image/png\0\x03\0" + bytes(30000))
for name, padding in (("long_padded.mp3", 1024), ("long_unpadded.mp3", 0)):
    body = frames + b"\0" * padding
    size = bytes((len(body) >> s) & 0x7F for s in (21, 14, 7, 0))
    open(work + "/" + name, "wb").write(b"ID3\3\0\0" + size + body + audio)
PY
fi
"$bench" "$work/fixtures" "$work/long_padded.mp3" "$work/long_unpadded.mp3" "${2:-9}"
