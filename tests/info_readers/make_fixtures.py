#!/usr/bin/env python3
"""Writes the header readers' fixtures into the folder given as the first argument.

WAVE and MIDI files are built byte by byte so that each shows one case of the readers; the AVI
file is a real one made by ffmpeg (skipped when ffmpeg is not installed)."""
import os
import shutil
import struct
import subprocess
import sys
import wave


def riff_wave(chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def chunk(cid, data):
    pad = b"\0" if len(data) % 2 else b""
    return cid + struct.pack("<I", len(data)) + data + pad


def fmt_pcm(channels, rate, bits):
    block = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits))


def fmt_extensible(channels, rate, bits):
    block = channels * bits // 8
    ext = struct.pack("<HHI16s", 22, bits, 3, b"\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
    return chunk(b"fmt ", struct.pack("<HHIIHH", 0xFFFE, channels, rate, rate * block, block, bits) + ext)


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def meta(kind, data):
    return b"\x00\xff" + bytes([kind]) + vlq(len(data)) + data


def notes():
    return b"\x00\x90\x3c\x64" + vlq(480) + b"\x80\x3c\x40"


def track(events):
    data = b"".join(events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def smf(fmt, division, tracks):
    return b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division) + b"".join(tracks)


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    # WAVE: a canonical 44-byte header written by Python's own writer, 16-bit stereo at 22050 Hz.
    with wave.open(os.path.join(out, "pcm22050.wav"), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(22050)
        w.writeframes(b"\x01\x00\xff\xff" * 50)
    # A LIST chunk before the format chunk: the reader takes its bytes at the fixed offsets.
    info = b"INFO" + b"ISFT" + struct.pack("<I", 14) + b"vspl fixtures\0"
    write(out, "list_first.wav", riff_wave([chunk(b"LIST", info), fmt_pcm(1, 8000, 8), chunk(b"data", b"\x80" * 16)]))
    write(out, "extensible.wav", riff_wave([fmt_extensible(2, 48000, 24), chunk(b"data", b"\0" * 24)]))
    canonical = open(os.path.join(out, "pcm22050.wav"), "rb").read()
    write(out, "short22.wav", canonical[:22])  # ends inside the channel count
    write(out, "short35.wav", canonical[:35])  # ends inside the last field

    # MIDI.
    tempo = meta(0x51, b"\x07\xa1\x20")
    write(out, "format1.mid", smf(1, 480, [track([tempo]), track([notes()]), track([notes()])]))
    write(out, "name_first.mid", smf(1, 96, [track([meta(3, b"Song Name"), meta(1, b"Some text")]), track([notes()])]))
    write(out, "text_first.mid", smf(1, 96, [track([meta(1, b"Some text"), meta(3, b"Song Name")]), track([notes()])]))
    write(out, "track2_only.mid", smf(1, 96, [track([tempo]), track([meta(3, b"Piano"), meta(1, b"verse")])]))
    write(out, "name_no_text.mid", smf(0, 96, [track([meta(3, b"Only a name"), notes()])]))
    # A text event in the first track, the name only in the second: the text is the title.
    write(out, "text_name_later.mid", smf(1, 96, [track([meta(1, b"Text 1"), notes()]), track([meta(3, b"Name 2")])]))
    write(out, "no_mthd.mid", canonical)
    # A time-code division (-25 frames, 40 ticks a frame) and a title in the legacy code page.
    write(out, "smpte.mid", smf(0, 0xE728, [track([meta(3, b"Caf\xe9"), notes()])]))
    write(out, "utf8_title.mid", smf(0, 96, [track([meta(3, "夜想曲".encode()), notes()])]))
    # The header wrapped in a RIFF RMID container, not at the start of the file.
    inner = smf(0, 120, [track([meta(3, b"Wrapped"), notes()])])
    write(out, "wrapped.rmi.mid", b"RIFF" + struct.pack("<I", len(inner) + 12) + b"RMIDdata" + struct.pack("<I", len(inner)) + inner)
    # Broken files: the header cut after the format, "MThd" with no track, a name whose text runs
    # past the end, a name whose length byte is past the end, "MThd" as the last four bytes.
    full = smf(1, 480, [track([meta(3, b"Cut short title")])])
    write(out, "cut_header.mid", full[:10])
    write(out, "no_mtrk.mid", full[:14])
    cut = full.index(b"Cut short") + 3
    write(out, "cut_title.mid", full[:cut])
    write(out, "cut_length.mid", full[:full.index(b"\xff\x03") + 2])
    write(out, "mthd_at_end.mid", b"\0" * 10 + b"MThd")

    # AVI: a real small file (64 x 48 motion JPEG, a few frames).
    ffmpeg = shutil.which("ffmpeg")
    if ffmpeg:
        subprocess.run([ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5",
                        "-t", "0.6", "-c:v", "mjpeg", "-q:v", "20", os.path.join(out, "small.avi")], check=True)
        data = open(os.path.join(out, "small.avi"), "rb").read()
        write(out, "short71.avi", data[:71])
        write(out, "exact72.avi", data[:72])
    write(out, "empty.avi", b"")


if __name__ == "__main__":
    main()
