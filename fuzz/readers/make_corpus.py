#!/usr/bin/env python3
"""Rebuilds the saved corpora of the header readers' fuzz targets from the test fixtures
(tests/info_readers/make_fixtures.py) plus a few broken files of their own."""
import os
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
fixtures = os.path.join(here, "..", "..", "tests", "info_readers", "make_fixtures.py")


def save(kind, name, data):
    folder = os.path.join(here, kind, "corpus")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


with tempfile.TemporaryDirectory() as tmp:
    subprocess.run([sys.executable, fixtures, tmp], check=True)
    for name in sorted(os.listdir(tmp)):
        data = open(os.path.join(tmp, name), "rb").read()
        kind = {"wav": "wave", "mid": "midi", "avi": "avi"}[name.rsplit(".", 1)[1]]
        save(kind, name, data[:512])

save("wave", "ones", b"\xff" * 40)
save("midi", "mthd_mtrk_only", b"MThdMTrk")
save("midi", "meta_at_end", b"MThd\0\0\0\6\0\1\0\2\x01\xe0MTrk\0\0\0\4\xff\x03")
save("midi", "max_length", b"MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\1\3\0\xff\x03\xff" + b"A" * 10)
save("midi", "two_tracks_no_meta", b"MThd\0\0\0\6\0\1\0\2\0\x60MTrk\0\0\0\0MTrk\0\0\0\4\0\xff\x01\2hi")
save("avi", "ones", b"\xff" * 72)
