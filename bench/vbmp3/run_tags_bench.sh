#!/usr/bin/env bash
# Prints the CPU time per file of reading tags (vbmp3_getFileTagInfo) over 1,000 tagged copies of
# a short MP3, beside the engine's former TagLib read and TagLib's FileRef on the same files
# (goal: at least 3x faster than the former read). Two sets: "plain" (bench/player/tag_copies.py:
# title and artist, 256 bytes of padding) and "full" (title, artist, album, year, genre, track,
# two comments, a private frame, a 30 KB picture, 2 KB of padding, and an ID3v1 tag).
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
if [ ! -s "$work/full/track_1000.mp3" ]; then
  python3 - "$work/copies" "$work/full" <<'PY'
import os, struct, sys
src, dst = sys.argv[1], sys.argv[2]
os.makedirs(dst, exist_ok=True)
def frame(fid, body):
    return fid.encode() + struct.pack(">I", len(body)) + b"\0\0" + body
def text(fid, s):
    return frame(fid, b"\0" + s.encode("latin-1"))
def synchsafe(n):
    return bytes(((n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F))
for name in sorted(os.listdir(src)):
    data = open(os.path.join(src, name), "rb").read()
    size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
    audio = data[10 + size:]
    n = name[6:10]
    frames = (text("TIT2", "Song " + n) + text("TPE1", "Artist " + n) + text("TALB", "Album " + n[:2]) +
              text("TYER", "2001") + text("TCON", "(17)") + text("TRCK", n) +
              frame("COMM", b"\0engiTunNORM\0 0000 0000 0000") + frame("COMM", b"\0eng\0A comment") +
              frame("PRIV", b"WM/MediaClassPrimaryID\0" + bytes(16)) +
              frame("APIC", b"\0image/jpeg\0\x03\0" + bytes(30000)))
    body = frames + bytes(2048)
    v1 = b"TAG" + ("Song " + n).encode().ljust(30, b"\0") + b"Artist".ljust(30, b"\0") + bytes(30) + b"2001" + bytes(30) + b"\x11"
    with open(os.path.join(dst, name), "wb") as f:
        f.write(b"ID3\x03\0\0" + synchsafe(len(body)) + body + audio + v1)
PY
fi
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "== plain: title and artist =="
"$bench" "$work/copies" 9
echo "== full: eight frames, a 30 KB picture, ID3v1 =="
"$bench" "$work/full" 9
