#!/usr/bin/env python3
"""Refreshes the saved corpus of fuzz/mci/open from the test media (make_fixtures.py) plus a tiny
AVI: each entry is one byte naming the device (w, m, a) followed by the file. Entries stay small.

usage: make_fuzz_corpus.py <media folder made by make_fixtures.py> <corpus folder>
"""
import os
import subprocess
import sys
import tempfile

media, corpus = sys.argv[1], sys.argv[2]
os.makedirs(corpus, exist_ok=True)
LIMIT = 20 * 1024

def put(name, kind, data):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(kind + data[:LIMIT])

for name in sorted(os.listdir(media)):
    p = os.path.join(media, name)
    if not os.path.isfile(p) or os.path.getsize(p) > LIMIT:
        continue
    kind = {".wav": b"w", ".mid": b"m", ".avi": b"a"}.get(os.path.splitext(name)[1])
    if kind:
        put(name, kind, open(p, "rb").read())

with tempfile.TemporaryDirectory() as tmp:
    avi = os.path.join(tmp, "tiny.avi")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=size=32x24:rate=5:duration=0.6", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=8000:duration=0.6", "-c:v", "mjpeg", "-q:v", "31",
                    "-c:a", "pcm_u8", "-shortest", avi], check=True)
    data = open(avi, "rb").read()
    put("tiny.avi", b"a", data)
    put("tiny_cut.avi", b"a", data[: len(data) * 2 // 3])
    movi = data.find(b"movi")
    put("tiny_header_only.avi", b"a", data[: movi + 4])
    # A frame size in the main header far beyond any picture.
    big = bytearray(data)
    big[64:72] = (0x7FFFFFFF).to_bytes(4, "little") * 2
    put("tiny_huge_size.avi", b"a", bytes(big))
