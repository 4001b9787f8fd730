#!/usr/bin/env python3
"""Makes the MPEG audio fixtures of the engine's tests into a folder.

    make_fixtures.py OUTDIR

Tones come from sox, MPEG encoding from lame (Layer III) and twolame (Layer II); Layer I has no
common encoder, so a tiny one below writes subband samples directly. ID3 tags are written here
byte by byte, so every version and text encoding is covered exactly.
"""
import math
import os
import struct
import subprocess
import sys


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# --- Layer I ---------------------------------------------------------------------------------

class BitWriter:
    def __init__(self):
        self.bits = []

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def bytes(self, length):
        self.bits += [0] * (length * 8 - len(self.bits))
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            b = 0
            for bit in self.bits[i:i + 8]:
                b = (b << 1) | bit
            out.append(b)
        return bytes(out)


def layer1(path, seconds, rate=48000, copyright_bit=0, original=1, emphasis=0, mono=False):
    """A Layer I stream at 128 kbit/s (48 kHz: no padding, 128-byte frames). The left channel
    carries 440 Hz in subband 0, the right 1000 Hz in subband 1 (an odd subband is mirrored:
    1500 - 500 Hz). Mono carries only the 440 Hz tone."""
    assert rate == 48000
    frames = int(seconds * rate / 384)
    sub_rate = rate / 32.0
    bits = 15  # allocation 14: 15 bits a sample
    channels = 1 if mono else 2
    plan = [(0, 440.0)] if mono else [(0, 440.0), (1, 500.0)]  # (subband, frequency) per channel
    out = bytearray()
    n = 0
    for _ in range(frames):
        w = BitWriter()
        w.put(0xFFF, 12)
        w.put(1, 1)      # MPEG-1
        w.put(3, 2)      # Layer I
        w.put(1, 1)      # no CRC
        w.put(4, 4)      # 128 kbit/s
        w.put(1, 2)      # 48 kHz
        w.put(0, 1)      # padding
        w.put(0, 1)      # private
        w.put(3 if mono else 0, 2)
        w.put(0, 2)
        w.put(copyright_bit, 1)
        w.put(original, 1)
        w.put(emphasis, 2)
        for sb in range(32):
            for ch in range(channels):
                w.put(14 if plan[ch][0] == sb else 0, 4)
        for sb in range(32):
            for ch in range(channels):
                if plan[ch][0] == sb:
                    w.put(0, 6)  # scalefactor 2.0
        for s in range(12):
            for sb in range(32):
                for ch in range(channels):
                    if plan[ch][0] != sb:
                        continue
                    x = 0.2 * math.cos(2 * math.pi * plan[ch][1] * (n + s) / sub_rate)
                    levels = (1 << bits) - 1
                    c = round(x * levels / 2) + (1 << (bits - 1)) - 1
                    w.put(max(0, min(levels - 1, c)), bits)
        n += 12
        out += w.bytes(128)
    with open(path, "wb") as f:
        f.write(out)


# --- ID3 -------------------------------------------------------------------------------------

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def encode_text(text, encoding):
    if encoding == 0:
        return bytes([0]) + text.encode("latin-1")
    if encoding == 1:
        return bytes([1]) + text.encode("utf-16")  # with a BOM
    if encoding == 2:
        return bytes([2]) + text.encode("utf-16-be")
    return bytes([3]) + text.encode("utf-8")


def id3v2(version, frames, encoding=3, raw_latin1=None):
    """frames: list of (v2.3/v2.4 id, text). version 2, 3 or 4. raw_latin1 replaces the text
    encoding with bytes given as they are (for legacy bytes in a Latin-1 frame)."""
    v22 = {"TIT2": "TT2", "TPE1": "TP1", "TALB": "TAL", "TYER": "TYE", "TCON": "TCO", "COMM": "COM",
           "TDRC": "TYE"}
    body = bytearray()
    for fid, text in frames:
        if raw_latin1 is not None and fid in raw_latin1:
            payload = bytes([0]) + raw_latin1[fid]
        elif fid == "COMM":
            payload = encode_text("", encoding)[:1] + b"eng" + encode_text("", encoding)[1:] + \
                (b"\0\0" if encoding in (1, 2) else b"\0") + encode_text(text, encoding)[1:]
            if encoding == 1:  # the description carries its own BOM
                payload = bytes([1]) + b"eng" + "".encode("utf-16") + b"\0\0" + text.encode("utf-16")
        else:
            payload = encode_text(text, encoding)
        if version == 2:
            body += v22[fid].encode() + struct.pack(">I", len(payload))[1:] + payload
        elif version == 3:
            body += fid.encode() + struct.pack(">I", len(payload)) + b"\0\0" + payload
        else:
            body += fid.encode() + syncsafe(len(payload)) + b"\0\0" + payload
    body += b"\0" * 64  # padding
    return b"ID3" + bytes([version, 0, 0]) + syncsafe(len(body)) + bytes(body)


def lyric_bytes(text, encoding):
    return {0: lambda: text.encode("latin-1"), 1: lambda: text.encode("utf-16"),
            2: lambda: text.encode("utf-16-be"), 3: lambda: text.encode("utf-8")}[encoding]()


def sylt(time_format, entries, encoding=3):
    """A SYLT frame's content: time_format 1 MPEG frames, 2 milliseconds; entries (text, time)."""
    end = b"\0\0" if encoding in (1, 2) else b"\0"
    out = bytes([encoding]) + b"eng" + bytes([time_format, 1]) + lyric_bytes("Lyrics", encoding) + end
    for text, time in entries:
        out += lyric_bytes(text, encoding) + end + struct.pack(">I", time)
    return out


def uslt(text, encoding=3, raw=None):
    """A USLT frame's content; raw gives the text's bytes as they are."""
    end = b"\0\0" if encoding in (1, 2) else b"\0"
    return bytes([encoding]) + b"eng" + lyric_bytes("", encoding) + end + \
        (raw if raw is not None else lyric_bytes(text, encoding))


def raw_tag(version, frames):
    """An ID3v2.3 or 2.4 tag of (id, content bytes) frames."""
    body = bytearray()
    for fid, payload in frames:
        size = struct.pack(">I", len(payload)) if version == 3 else syncsafe(len(payload))
        body += fid.encode() + size + b"\0\0" + payload
    body += b"\0" * 32
    return b"ID3" + bytes([version, 0, 0]) + syncsafe(len(body)) + bytes(body)


def id3v1(title=b"", artist=b"", album=b"", year=b"", comment=b"", genre=255, track=None):
    def field(b, n):
        return b[:n] + b"\0" * (n - len(b[:n]))
    if track is None:
        c = field(comment, 30)
    else:
        c = field(comment, 28) + b"\0" + bytes([track])
    return b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + c + \
        bytes([genre])


# --- An independent frame count ---------------------------------------------------------------

BITRATES = {
    (3, 1): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    (3, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
    (3, 3): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    (2, 1): [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
    (2, 2): [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160],
}


def frame_size(b, i):
    if b[i] != 0xFF or (b[i + 1] & 0xE0) != 0xE0:
        return 0
    version = (b[i + 1] >> 3) & 3
    layer = 4 - ((b[i + 1] >> 1) & 3)
    br = b[i + 2] >> 4
    sr = (b[i + 2] >> 2) & 3
    if version == 1 or layer == 4 or br in (0, 15) or sr == 3:
        return 0
    rate = [44100, 48000, 32000][sr] >> {3: 0, 2: 1, 0: 2}[version]
    kbps = BITRATES[(3 if version == 3 else 2, layer if version == 3 or layer == 1 else 2)][br]
    pad = (b[i + 2] >> 1) & 1
    if layer == 1:
        return (12 * kbps * 1000 // rate + pad) * 4
    if layer == 3 and version != 3:
        return 72 * kbps * 1000 // rate + pad
    return 144 * kbps * 1000 // rate + pad


def count_frames(data):
    """Complete audio frames of a stream, the Info/Xing/VBRI frame not counted."""
    pos = 0
    if data[:3] == b"ID3":
        pos = 10 + ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F))
    end = len(data)
    if end >= 128 and data[end - 128:end - 125] == b"TAG":
        end -= 128
    while pos + 4 <= end:
        n = frame_size(data, pos)
        if n and pos + n + 4 <= end and frame_size(data, pos + n):
            break
        pos += 1
    frames = 0
    first = True
    while pos + 4 <= end:
        n = frame_size(data, pos)
        if not n or pos + n > end:
            break
        body = data[pos:pos + n]
        if not (first and (b"Xing" in body[:64] or b"Info" in body[:64] or b"VBRI" in body[:64])):
            frames += 1
        first = False
        pos += n
    return frames


def write(path, *parts):
    with open(path, "wb") as f:
        for p in parts:
            f.write(p)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)  # noqa: E731

    # 5.5 s: left 440 Hz, right 1000 Hz.
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", p("tone.wav"), "synth", "5.5",
        "sine", "440", "sine", "1000", "vol", "0.5")
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", p("tone_hi.wav"), "synth", "3",
        "sine", "440", "sine", "9000", "vol", "0.5")
    run("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", p("long.wav"), "synth", "30.5",
        "sine", "440", "sine", "1000", "vol", "0.5")
    run("lame", "--quiet", "-b", "128", "-m", "s", p("tone.wav"), p("cbr.mp3"))
    run("lame", "--quiet", "-V", "4", "-m", "s", p("tone.wav"), p("vbr.mp3"))
    run("lame", "--quiet", "-V", "4", "-m", "s", "-t", p("tone.wav"), p("vbr_noxing.mp3"))
    run("lame", "--quiet", "-b", "128", "-m", "s", "-p", "-o", "-c", "--resample", "22.05",
        p("tone.wav"), p("mpeg2.mp3"))
    run("lame", "--quiet", "-b", "16", "-m", "m", "--resample", "8", p("tone.wav"), p("mpeg25.mp3"))
    run("lame", "--quiet", "-b", "128", "-m", "j", p("tone_hi.wav"), p("hi.mp3"))
    run("lame", "--quiet", "-b", "128", "-m", "s", p("long.wav"), p("long.mp3"))
    run("twolame", "--quiet", "-b", "192", "-m", "s", p("tone.wav"), p("tone.mp2"))
    layer1(p("tone.mp1"), 4.0)
    layer1(p("mono.mp1"), 2.0, copyright_bit=1, original=0, emphasis=1, mono=True)

    cbr = open(p("cbr.mp3"), "rb").read()
    vbr = open(p("vbr.mp3"), "rb").read()
    long_mp3 = open(p("long.mp3"), "rb").read()
    # A cut-off download whose Xing header claims the whole file: 40 % of 30.5 s.
    write(p("truncated.mp3"), long_mp3[:len(long_mp3) * 4 // 10])
    write(p("junk_prefix.mp3"), bytes((i * 37 + 11) & 0xFF for i in range(3000)).replace(b"\xff", b"\0"), cbr)

    # Tags.
    frames = [("TIT2", "Título ünïcode 日本"), ("TPE1", "Artist Ω"), ("TALB", "Album"),
              ("TYER", "2001"), ("TCON", "(17)"), ("COMM", "A comment")]
    for enc in range(4):
        write(p(f"id3v23_enc{enc}.mp3"), id3v2(3, frames if enc else
                                               [(f, t.encode("latin-1", "replace").decode("latin-1"))
                                                for f, t in frames], enc), cbr)
    write(p("id3v24_utf8.mp3"), id3v2(4, [(f if f != "TYER" else "TDRC", t) for f, t in frames], 3), cbr)
    write(p("id3v22.mp3"), id3v2(2, frames, 1), cbr)
    sjis_title = "日本の歌".encode("cp932")
    write(p("id3v1_sjis.mp3"), cbr, id3v1(sjis_title, b"Singer", b"Disc", b"1999", b"Note", 13, track=3))
    write(p("id3v2_latin1_sjis.mp3"), id3v2(3, [("TIT2", "x")], 0, raw_latin1={"TIT2": sjis_title}), cbr)
    # ID3v2 without album and year; ID3v1 supplies them.
    write(p("v2_and_v1.mp3"), id3v2(3, [("TIT2", "From v2"), ("TPE1", "Artist v2")], 3), vbr,
          id3v1(b"From v1", b"Artist v1", b"Album v1", b"1988", b"", 8))
    write(p("untagged.mp3"), cbr)

    # Lyrics.
    lrc = ("[ti:Song]\r\n[ar:Someone]\r\n[offset:+500]\r\n"
           "[00:01.00]first\r\n[00:02.00][00:04.00]second and fourth\r\n"
           "[00:03:00]<00:03.00>third <00:03.50>word\r\n[00:05]fifth\r\n")
    write(p("tone.lrc"), b"\xef\xbb\xbf" + lrc.encode("utf-8"))
    write(p("plain.txt"), "one\ntwo\nthree\nfour\nfive\n".encode("utf-8"))
    write(p("sjis.txt"), "[00:00.50]日本語の歌詞\n[00:01.50]二行目\n".encode("cp932"))
    # Lyrics in the tag. SYLT in ms (UTF-16, one entry a syllable, each line opened by a
    # newline) beside a USLT that it wins over; SYLT in MPEG frames (44.1 kHz Layer III: 1152
    # samples a frame, frame 96 at 2.508 s, frame 172 at 4.493 s); USLT alone, marked Latin-1
    # but holding UTF-8, as taggers often write it.
    write(p("sylt_ms.mp3"), raw_tag(4, [
        ("USLT", uslt("not this")),
        ("SYLT", sylt(2, [("\nFirst ", 500), ("line", 900), ("\nSecond", 1500), ("\nThird", 2500)], 1)),
    ]), cbr)
    write(p("sylt_frames.mp3"), raw_tag(3, [
        ("TIT2", bytes([3]) + b"Framed"),
        ("SYLT", sylt(1, [("eins", 0), ("zwei", 96), ("drei", 172)], 0)),
    ]), cbr)
    write(p("uslt.mp3"), raw_tag(3, [
        ("USLT", uslt("", 0, "Café\ntwo\r\nthree\nfour\nfive\n".encode("utf-8"))),
    ]), cbr)

    # APE tag (header, one item, footer) after the frames, then ID3v1.
    item = struct.pack("<II", 5, 0) + b"Title\0" + b"Hello"
    def ape(flags):
        return b"APETAGEX" + struct.pack("<IIII", 2000, len(item) + 32, 1, flags) + b"\0" * 8
    write(p("ape.mp3"), cbr, ape(0xA0000000), item, ape(0x80000000), id3v1(b"With APE"))
    run("lame", "--quiet", "--freeformat", "-b", "400", "-m", "s", p("tone.wav"), p("freeformat.mp3"))
    run("lame", "--quiet", "-b", "128", "-m", "d", p("tone.wav"), p("dual.mp3"))

    with open(p("frames.txt"), "w") as f:
        for name in ("cbr.mp3", "vbr.mp3", "vbr_noxing.mp3", "tone.mp2", "tone.mp1", "mpeg2.mp3",
                     "mpeg25.mp3", "truncated.mp3", "ape.mp3", "dual.mp3"):
            f.write(f"{name} {count_frames(open(p(name), 'rb').read())}\n")

    for name in ("tone.wav", "tone_hi.wav", "long.wav"):
        os.remove(p(name))


if __name__ == "__main__":
    main()
