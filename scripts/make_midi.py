#!/usr/bin/env python3
"""Writes a small Standard MIDI File: format 1, a tempo track with a title, one melody track.

Usage: make_midi.py OUT.mid [TITLE]
"""
import struct
import sys


def var_len(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)


def meta(delta, kind, data):
    return var_len(delta) + bytes([0xFF, kind]) + var_len(len(data)) + data


def track(events):
    body = b"".join(events) + meta(0, 0x2F, b"")
    return b"MTrk" + struct.pack(">I", len(body)) + body


def main():
    out = sys.argv[1]
    title = (sys.argv[2] if len(sys.argv) > 2 else "Vesprine Theme").encode("utf-8")
    division = 480
    conductor = track([
        meta(0, 0x03, title),
        meta(0, 0x01, b"Made by the Vesprine MediaPlayer sample script"),
        meta(0, 0x51, struct.pack(">I", 500000)[1:]),  # 120 bpm
    ])
    melody = [meta(0, 0x03, b"Piano"), var_len(0) + bytes([0xC0, 0])]
    notes = [60, 64, 67, 72, 67, 64, 60, 62, 65, 69, 72, 69, 65, 62, 60]
    for n in notes:
        melody.append(var_len(0) + bytes([0x90, n, 96]))
        melody.append(var_len(division // 2) + bytes([0x80, n, 0]))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, division)
    with open(out, "wb") as f:
        f.write(header + conductor + track(melody))


if __name__ == "__main__":
    main()
