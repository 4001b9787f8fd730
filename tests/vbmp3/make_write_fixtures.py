#!/usr/bin/env python3
"""Writes the MP3 files the tag-write tests work on into a folder, byte by byte.

    make_write_fixtures.py OUTDIR

One short tone encoded by lame (CBR 64 kbit/s), then the same audio under tags of every shape the
writer must keep: two tags back to back, ID3v2.3 date frames, an ID3v2.2 RVA frame, a picture in a
tag without padding (the tag must grow), comments with a description only, a UTF-16 frame without
a byte order mark, both extended headers (2.3 with a CRC), a tag-wide unsynchronised 2.3 tag, an
unsynchronised 2.4 frame, a
2.4 footer, an APEv2 + Lyrics3v2 + ID3v1 tail, junk after the frames, and a compressed title
frame that inflates to 256 MB.
"""
import os
import struct
import subprocess
import sys
import zlib


def syncsafe(n, count=4):
    return bytes((n >> (7 * i)) & 0x7F for i in reversed(range(count)))


def frame(version, fid, payload, flags=0):
    if version == 2:
        return fid.encode() + struct.pack(">I", len(payload))[1:] + payload
    size = syncsafe(len(payload)) if version == 4 else struct.pack(">I", len(payload))
    return fid.encode() + size + struct.pack(">H", flags) + payload


def tag(version, frames, padding=256, flags=0, extended=b"", footer=False):
    body = extended + b"".join(frames) + b"\0" * padding
    head = bytes([version, 0, flags]) + syncsafe(len(body))
    return b"ID3" + head + body + (b"3DI" + head if footer else b"")


def latin1(s):
    return b"\0" + s.encode("latin-1")


def unsynchronise(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] == 0 or data[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def basic(version, year_id):
    t2 = "TT2" if version == 2 else "TIT2"
    return [
        frame(version, t2, latin1("Old title")),
        frame(version, "TP1" if version == 2 else "TPE1", latin1("Old artist")),
        frame(version, "TAL" if version == 2 else "TALB", latin1("Old album")),
        frame(version, year_id, latin1("1999")),
        frame(version, "TCO" if version == 2 else "TCON", latin1("(17)")),
        frame(version, "COM" if version == 2 else "COMM", b"\0eng\0Old comment"),
    ]


def picture(size):
    data = bytes((i * 37 + 11) & 0xFF for i in range(size))
    return b"\0image/png\0\x03cover\0" + data


def id3v1():
    def field(b, n):
        return b + b"\0" * (n - len(b))
    return (b"TAG" + field(b"V1 title", 30) + field(b"V1 artist", 30) + field(b"V1 album", 30) + b"1988" +
            field(b"V1 comment", 28) + b"\0\x07" + bytes([8]))


def ape_tag():
    items = b""
    for key, value in ((b"Title", b"APE title"), (b"Artist", b"APE artist")):
        items += struct.pack("<II", len(value), 0) + key + b"\0" + value
    size = len(items) + 32
    header = b"APETAGEX" + struct.pack("<IIII", 2000, size, 2, 0xA0000000) + b"\0" * 8
    footer = b"APETAGEX" + struct.pack("<IIII", 2000, size, 2, 0x80000000) + b"\0" * 8
    return header + items + footer


def lyrics3v2():
    body = b"LYRICSBEGIN" + b"IND00003110" + b"LYR00011[00:01]Hello"
    return body + b"%06d" % len(body) + b"LYRICS200"


def bomb(audio):
    # Encoding byte, a title, then zeros: 256 MB once inflated, about a quarter megabyte stored.
    z = zlib.compressobj(9)
    parts = [z.compress(b"\0Bomb title\0")]
    zeros = b"\0" * (1 << 20)
    for _ in range(256):
        parts.append(z.compress(zeros))
    parts.append(z.flush())
    packed = b"".join(parts)
    declared = 13 + 256 * (1 << 20)
    payload = syncsafe(declared) + packed
    frames = [frame(4, "TIT2", payload, 0x0009), frame(4, "TPE1", latin1("Bomb artist"))]
    return tag(4, frames, padding=16) + audio


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    wav = os.path.join(out, "tone.wav")
    mp3 = os.path.join(out, "tone.mp3")
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "440"],
                   check=True)
    subprocess.run(["lame", "--quiet", "--cbr", "-b", "64", "-t", wav, mp3], check=True)
    audio = open(mp3, "rb").read()
    # A VBR stream: a sweep with silence, so that the frames' rates differ.
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "2", "sine", "100-8000",
                    "pad", "0", "1"], check=True)
    subprocess.run(["lame", "--quiet", "-V", "4", wav, mp3], check=True)
    vbr = open(mp3, "rb").read()
    os.remove(wav)
    os.remove(mp3)
    junk = bytes((i * 91 + 7) & 0x7F for i in range(20000))

    second = tag(3, [frame(3, "APIC", picture(3000)), frame(3, "UFID", b"http://example.org\0id-42"),
                     frame(3, "TXXX", b"\0Mood\0calm"), frame(3, "TXXX", b"\0Tempo\0slow"),
                     frame(3, "TPE2", latin1("Band")), frame(3, "TSOP", latin1("Artist, Old")),
                     frame(3, "TPUB", latin1("Label"))], padding=0)
    dates = basic(3, "TYER") + [
        frame(3, "TDAT", latin1("0512")), frame(3, "TIME", latin1("1230")), frame(3, "TRDA", latin1("May 12th")),
        frame(3, "TSIZ", latin1("123456")), frame(3, "RVAD", b"\x03\x10\x00\x20\x00\x20"),
        frame(3, "EQUA", b"\x10\x80\x40\x00\x10"), frame(3, "TRCK", latin1("3/12"))]
    v22 = basic(2, "TYE") + [frame(2, "RVA", b"\x03\x10\x00\x20\x00\x20"), frame(2, "PIC", b"\0PNG\x03\0" + bytes(range(200)))]
    described = [frame(3, "TIT2", latin1("Old title")),
                 frame(3, "COMM", b"\0engiTunNORM\0 00000A00 00000B00 00001234"),
                 frame(3, "COMM", b"\0engiTunSMPB\0 00000000 00000210 000007E4")]
    bomless = [frame(3, "TIT2", latin1("Old title")),
               frame(3, "TALB", b"\x01" + "Album ohne BOM".encode("utf-16-le")),
               frame(3, "TPE1", b"\x01" + "Artist".encode("utf-16"))]
    crc = zlib.crc32(b"".join(basic(3, "TYER"))) & 0xFFFFFFFF
    ext23 = struct.pack(">IHI", 10, 0x8000, 128) + struct.pack(">I", crc)
    ext24 = syncsafe(6) + b"\x01\x00"
    unsync_frames = basic(3, "TYER") + [frame(3, "APIC", b"\0image/jpeg\0\x03\0" + b"\xFF\xD8\xFF\xE0\x00\x10JFIF\xFF\x00\xFF")]
    files = {
        "two_tags.mp3": tag(3, basic(3, "TYER"), padding=0) + second + audio,
        "v23_dates.mp3": tag(3, dates) + audio,
        "v22_rva.mp3": tag(2, v22) + audio,
        "apic_no_padding.mp3": tag(3, basic(3, "TYER") + [frame(3, "APIC", picture(5000))], padding=0) + audio,
        "described_comment.mp3": tag(3, described) + audio,
        "bomless_utf16.mp3": tag(3, bomless) + audio,
        "ext_header_23.mp3": tag(3, basic(3, "TYER"), padding=128, flags=0x40, extended=ext23) + audio,
        # A small last frame right at the end of the tag (TagLib 1.13 stopped before it).
        "ext_header_24.mp3": tag(4, [f for f in basic(4, "TDRC") if not f.startswith(b"TCON")] +
                                 [frame(4, "TCON", latin1("(17)"))], padding=0, flags=0x40, extended=ext24) + audio,
        "unsync_23.mp3": b"ID3\x03\x00\x80" + syncsafe(len(unsynchronise(b"".join(unsync_frames))) + 256) +
                         unsynchronise(b"".join(unsync_frames)) + b"\0" * 256 + audio,
        # 2.4 unsynchronisation is per frame: the picture is, the texts are not.
        "unsync_24.mp3": tag(4, basic(4, "TDRC") + [frame(4, "APIC", unsynchronise(
            b"\0image/jpeg\0\x03\0" + b"\xFF\xD8\xFF\xE0\x00\x10JFIF\xFF\x00\xFF"), 0x0002)], flags=0x80) + audio,
        "footer_24.mp3": tag(4, basic(4, "TDRC") + [frame(4, "TPE2", b"\3B")], padding=0, flags=0x10,
                             footer=True) + audio,
        "ape_lyrics_tail.mp3": tag(3, basic(3, "TYER")) + audio + ape_tag() + lyrics3v2() + id3v1(),
        "junk_after_frames.mp3": tag(4, basic(4, "TDRC")) + audio + junk,
        "vbr.mp3": vbr,
        "vbr_tail.mp3": vbr + junk + ape_tag() + lyrics3v2() + id3v1(),
        "v1_only.mp3": audio + id3v1(),
        "untagged.mp3": audio,
        "bomb.mp3": bomb(audio),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "audio.bin"), "wb") as f:
        f.write(audio)


if __name__ == "__main__":
    main()
