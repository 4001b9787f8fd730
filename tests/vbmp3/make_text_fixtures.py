#!/usr/bin/env python3
"""Writes the files of the text decoding table into a folder.

    make_text_fixtures.py OUTDIR

Each row of ROWS is one run of bytes of no recorded encoding, read under one locale. For each row
the folder gets NAME.v1.mp3 (the bytes as the title of an ID3v1 tag), NAME.v2.mp3 (the bytes as
an ID3v2.3 title frame marked ISO-8859-1) and NAME.txt (the bytes as the first line of a lyrics
file), each over the same short tone. table.tsv lists, a line per row: the name, the locale, the
bytes, what the ID3v1 title, the ID3v2 title and the lyrics line must read as, and an artist the
write round trip puts in (every value but the name and locale in hex of its UTF-8).

What each must read as is worked out here with Python's own codecs, from the decoding the row
names for tags and for text files: an independent account of the rule (UTF-8 first, then the
locale's multibyte or Cyrillic page when the bytes are valid in it, else Latin-1 for tags and
Windows-1252 for text files), not a copy of the player's code.
"""
import os
import struct
import subprocess
import sys

JA, ZH_CN, ZH_TW, KO, EN = "ja_JP.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ko_KR.UTF-8", "en_US.UTF-8"
RU = "ru_RU.UTF-8"

# An artist each locale's page holds (written in that page into ID3v1) for the round trip.
ARTIST = {JA: "新しい歌手", ZH_CN: "新歌手", ZH_TW: "新歌手", KO: "새 가수", EN: "Ärtist Ünïcode",
          RU: "Новый певец"}

NIHON_UTF8 = "日本".encode("utf-8")
assert NIHON_UTF8.decode("cp932") != "日本", "UTF-8 that is also valid Shift-JIS"
# 31 bytes of a title cut to the 30 of an ID3v1 field, inside its last character.
CUT = ("a" + "日本の歌をうたう長い長い題名です").encode("cp932")[:30]

# name, locale, bytes, tag decoding, text-file decoding; optionally the ID3v1 reading when it
# differs (a field cut inside its last character).
ROWS = [
    ("ascii", EN, b"Plain title", "ascii", "ascii"),
    # UTF-8 in a frame marked Latin-1: UTF-8 whatever the locale, even bytes a page would take.
    ("utf8_en", EN, "Café 日本".encode("utf-8"), "utf-8", "utf-8"),
    ("utf8_ja", JA, NIHON_UTF8, "utf-8", "utf-8"),
    # The locale's multibyte page.
    ("cp932_ja", JA, "日本の歌".encode("cp932"), "cp932", "cp932"),
    ("gbk_zhcn", ZH_CN, "中文歌曲".encode("gbk"), "gbk", "gbk"),
    ("big5_zhtw", ZH_TW, "臺灣歌曲".encode("big5"), "big5", "big5"),
    ("cp949_ko", KO, "한국 노래".encode("cp949"), "cp949", "cp949"),
    # Real Latin-1 stays Latin-1 under every locale (é then a blank is no character of any page).
    ("latin1_en", EN, "Café Noir".encode("latin-1"), "latin-1", "cp1252"),
    ("latin1_ja", JA, "Café Noir".encode("latin-1"), "latin-1", "cp1252"),
    ("latin1_zhcn", ZH_CN, "Café Noir".encode("latin-1"), "latin-1", "cp1252"),
    ("latin1_zhtw", ZH_TW, "Café Noir".encode("latin-1"), "latin-1", "cp1252"),
    ("latin1_ko", KO, "Café Noir".encode("latin-1"), "latin-1", "cp1252"),
    # A Latin-1 name that is Shift-JIS only through a user-defined code (0xF6 0x72).
    ("latin1_udc_ja", JA, "Motörhead".encode("latin-1"), "latin-1", "cp1252"),
    # Bytes the page does not define make the whole text fall back.
    ("invalid_ja", JA, "日本".encode("cp932") + b"\xFD", "latin-1", "cp1252"),
    ("invalid_zhcn", ZH_CN, "中文".encode("gbk") + b"\xFF", "latin-1", "cp1252"),
    ("invalid_zhtw", ZH_TW, "中文".encode("big5") + b"\xFF", "latin-1", "cp1252"),
    ("invalid_ko", KO, "한국".encode("cp949") + b"\xFF", "latin-1", "cp1252"),
    # No multibyte page under a Western locale: Shift-JIS is not guessed; Windows-1252's quotes
    # and euro sign are Latin-1 control characters in a tag, themselves in a text file.
    ("cp932_en", EN, "日本".encode("cp932"), "latin-1", "cp1252"),
    # A Cyrillic locale's own single-byte page; bytes it leaves undefined (0x98) fall back.
    ("cp1251_ru", RU, "Песня".encode("cp1251"), "cp1251", "cp1251"),
    ("invalid_ru", RU, "Пе".encode("cp1251") + b"\x98", "latin-1", "cp1252"),
    ("cp1252_en", EN, b"\x93Quoted\x94 \x805", "latin-1", "cp1252"),
    # An ID3v1 title cut inside its last character still reads as Shift-JIS without it; elsewhere
    # such bytes are no valid Shift-JIS.
    ("cut_ja", JA, CUT, "latin-1", "cp1252", "cp932-cut"),
]


def decode(data, how):
    if how == "cp932-cut":
        return data[:-1].decode("cp932")
    return data.decode(how)


def syncsafe(n):
    return bytes((n >> (7 * i)) & 0x7F for i in reversed(range(4)))


def frame(fid, payload):
    return fid.encode() + struct.pack(">IH", len(payload), 0) + payload


def id3v2(title):
    body = frame("TIT2", b"\0" + title) + frame("TPE1", b"\0Artist") + frame("TALB", b"\0Album") + b"\0" * 512
    return b"ID3\x03\x00\x00" + syncsafe(len(body)) + body


def id3v1(title):
    def field(b, n):
        assert len(b) <= n
        return b + b"\0" * (n - len(b))
    return (b"TAG" + field(title, 30) + field(b"Artist", 30) + field(b"Album", 30) + b"2001" +
            field(b"Comment", 28) + b"\0\x01" + bytes([17]))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    wav = os.path.join(out, "tone.wav")
    mp3 = os.path.join(out, "tone.mp3")
    subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", "0.5", "sine", "440"],
                   check=True)
    subprocess.run(["lame", "--quiet", "--cbr", "-b", "32", "-t", wav, mp3], check=True)
    audio = open(mp3, "rb").read()
    os.remove(wav)
    table = []
    for row in ROWS:
        name, locale, data, tag, text = row[:5]
        v1 = row[5] if len(row) > 5 else tag
        with open(os.path.join(out, name + ".v1.mp3"), "wb") as f:
            f.write(audio + id3v1(data))
        with open(os.path.join(out, name + ".v2.mp3"), "wb") as f:
            f.write(id3v2(data) + audio)
        with open(os.path.join(out, name + ".txt"), "wb") as f:
            f.write(data + b"\nsecond line\n")
        values = [data, decode(data, v1).encode(), decode(data, tag).encode(), decode(data, text).encode(),
                  ARTIST[locale].encode()]
        table.append("\t".join([name, locale] + [v.hex() for v in values]))
    with open(os.path.join(out, "table.tsv"), "w", encoding="ascii") as f:
        f.write("\n".join(table) + "\n")


if __name__ == "__main__":
    main()
