#!/usr/bin/env python3
"""Writes the MP3 files the tag editor's WRITE test works on into a folder.

    make_tag_fixtures.py OUTDIR

One short tone encoded by lame, then the same audio with different tags, written byte by byte:
  id3v1.mp3     an ID3v1 tag only
  id3v23.mp3    ID3v2.3 with a picture, lyrics, comments in two languages and a described one,
                a user text frame, a private frame and a track number
  id3v24.mp3    the same frames as ID3v2.4 in UTF-8
  id3v23_described_first.mp3  as id3v23.mp3, with the described comment first
  untagged.mp3  no tag at all
"""
import os
import struct
import subprocess
import sys


def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame(version, fid, payload):
    size = syncsafe(len(payload)) if version == 4 else struct.pack(">I", len(payload))
    return fid.encode() + size + b"\0\0" + payload


def text(enc, s):
    return bytes([enc]) + s.encode("latin-1" if enc == 0 else "utf-8")


def term(enc):
    return b"\0"  # Latin-1 and UTF-8 end a string with one NUL


def tag_frames(version, described_first=False):
    enc = 0 if version == 3 else 3
    picture = bytes(range(256)) * 6  # stands for an image; its bytes must come back unchanged
    frames = [
        ("TIT2", text(enc, "Old title")),
        ("TPE1", text(enc, "Old artist")),
        ("TALB", text(enc, "Old album")),
        ("TYER" if version == 3 else "TDRC", text(enc, "1999")),
        ("TCON", text(enc, "(17)")),
        # The comment the editor shows: the first one without a description.
        ("COMM", bytes([enc]) + b"eng" + term(enc) + "Old comment".encode("latin-1")),
        ("COMM", bytes([enc]) + b"deu" + term(enc) + "Ein Kommentar".encode("latin-1")),
        ("COMM", bytes([enc]) + b"eng" + b"iTunNORM" + term(enc) + b" 00000A00 00000B00"),
        ("USLT", bytes([enc]) + b"eng" + term(enc) + b"first line\nsecond line\n"),
        ("APIC", bytes([enc]) + b"image/png\0" + bytes([3]) + b"cover" + term(enc) + picture),
        ("TXXX", bytes([enc]) + b"Mood" + term(enc) + b"calm"),
        ("PRIV", b"example.org\0" + bytes([1, 2, 3, 4, 0, 255])),
        ("TRCK", text(enc, "3/12")),
    ]
    if described_first:  # a described comment before the one the editor shows
        frames.insert(5, frames.pop(7))
    body = b"".join(frame(version, f, p) for f, p in frames) + b"\0" * 256
    return b"ID3" + bytes([version, 0, 0]) + syncsafe(len(body)) + body


def id3v1():
    def field(b, n):
        return b + b"\0" * (n - len(b))
    return (b"TAG" + field(b"Old title", 30) + field(b"Old artist", 30) + field(b"Old album", 30) +
            b"1999" + field(b"Old comment", 28) + b"\0" + bytes([3]) + bytes([17]))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    wav = os.path.join(out, "tone.wav")
    mp3 = os.path.join(out, "tone.mp3")
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "1", "sine", "440"],
                   check=True)
    subprocess.run(["lame", "--quiet", "-b", "32", wav, mp3], check=True)
    audio = open(mp3, "rb").read()
    os.remove(wav)
    os.remove(mp3)
    files = {
        "id3v1.mp3": audio + id3v1(),
        "id3v23.mp3": tag_frames(3) + audio,
        "id3v24.mp3": tag_frames(4) + audio,
        "id3v23_described_first.mp3": tag_frames(3, described_first=True) + audio,
        "untagged.mp3": audio,
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "audio.bin"), "wb") as f:
        f.write(audio)


if __name__ == "__main__":
    main()
