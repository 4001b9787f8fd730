#!/usr/bin/env python3
"""Writes COUNT copies of an untagged MP3 file into FOLDER, each with its own ID3v2.3 tag:
title "Song NNNN", artist "Artist NNNN" (Latin-1 text frames, 256 bytes of padding, as taggers
leave). Files are named track_NNNN.mp3.

usage: tag_copies.py SOURCE.mp3 FOLDER COUNT
"""
import os
import struct
import sys


def syncsafe(n):
    return bytes(((n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F))


def text_frame(frame_id, text):
    body = b"\x00" + text.encode("latin-1")
    return frame_id.encode("ascii") + struct.pack(">I", len(body)) + b"\x00\x00" + body


def id3v2(title, artist):
    frames = text_frame("TIT2", title) + text_frame("TPE1", artist) + bytes(256)
    return b"ID3\x03\x00\x00" + syncsafe(len(frames)) + frames


def strip_id3v2(data):
    if data[:3] == b"ID3" and len(data) >= 10:
        size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9]
        return data[10 + size:]
    return data


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(source, "rb") as f:
        audio = strip_id3v2(f.read())
    os.makedirs(folder, exist_ok=True)
    for i in range(1, count + 1):
        with open(os.path.join(folder, f"track_{i:04d}.mp3"), "wb") as f:
            f.write(id3v2(f"Song {i:04d}", f"Artist {i:04d}") + audio)


if __name__ == "__main__":
    main()
