#!/usr/bin/env python3
"""An independent judge of tag writes over text of no recorded encoding: mutagen finds the frames
and the ID3v1 fields, Python's own codecs decode their bytes.

    text_oracle.py LIST

Each line of LIST holds, separated by tabs: the locale, the file after the write, the title's
bytes before the write (hex), the title as the player showed it (hex of UTF-8), the new artist
and the new album (hex of UTF-8). The write changed the artist and the album only. mutagen must
find:
- in an ID3v2 tag: the title frame still marked ISO-8859-1 with the very same bytes; the artist
  and album in frames of a Unicode encoding (every reader decodes those alike) with the new texts;
- in the ID3v1 tag: for a file that had one (no ID3v2 tag), the title's bytes unchanged; for a
  file that had none, a title that decodes to what was shown (or the start of it, when it does
  not fit in 30 bytes); the artist and album decoding to the new texts.
ID3v1 bytes and the bytes of frames marked ISO-8859-1 are decoded here by the rule: UTF-8 when
valid, else the locale's multibyte page (ja CP932, zh_CN GBK, zh_TW Big5, ko CP949) or regional
single-byte page (Cyrillic CP1251) when valid in it, else Latin-1. Prints what differs; exits 1 when anything does.
"""
import sys

from mutagen.id3 import ID3, ID3NoHeaderError
from mutagen.id3._id3v1 import ParseID3v1


def page(locale):
    lang = locale.split(".")[0]
    if lang.startswith("ja"):
        return "cp932"
    if lang.startswith("ko"):
        return "cp949"
    if lang.startswith(("zh_TW", "zh_HK", "zh_MO")):
        return "big5"
    if lang.startswith("zh"):
        return "gbk"
    if lang.split("_")[0] in ("ru", "uk", "be", "bg", "mk", "sr", "kk", "ky", "tg"):
        return "cp1251"
    return None


def decode(data, locale):
    for codec in ("utf-8", page(locale)):
        if codec:
            try:
                return data.decode(codec)
            except UnicodeDecodeError:
                pass
    return data.decode("latin-1")


def v1_bytes(frames, fid):
    # mutagen decodes ID3v1 fields as Latin-1: encoding back gives the bytes.
    return frames[fid].text[0].encode("latin-1") if fid in frames else b""


def check(locale, path, title, shown, artist, album):
    problems = []
    data = open(path, "rb").read()
    try:
        tag = ID3(path, translate=False, load_v1=False)
    except ID3NoHeaderError:
        tag = None
    if tag is not None:
        t = tag.getall("TIT2")
        if len(t) != 1 or t[0].encoding != 0 or t[0].text[0].encode("latin-1") != title:
            problems.append("ID3v2 title changed: %r" % t)
        for fid, want in (("TPE1", artist), ("TALB", album)):
            f = tag.getall(fid)
            if len(f) != 1 or int(f[0].encoding) not in (1, 2, 3) or f[0].text != [want]:
                problems.append("ID3v2 %s %r, expected %r in a Unicode frame" % (fid, f, want))
    frames = ParseID3v1(data[-128:]) if len(data) >= 128 else None
    if frames is None:
        problems.append("no ID3v1 tag")
        return problems
    got = v1_bytes(frames, "TIT2")
    if tag is None:
        if got != title:
            problems.append("ID3v1 title bytes %r, were %r" % (got, title))
    else:
        text = decode(got, locale)
        if not text or not shown.startswith(text) or (text != shown and len(got) < 27):
            problems.append("ID3v1 title %r, shown %r" % (text, shown))
    for fid, want in (("TPE1", artist), ("TALB", album)):
        text = decode(v1_bytes(frames, fid), locale)
        if text != want:
            problems.append("ID3v1 %s %r, expected %r" % (fid, text, want))
    return problems


def main():
    failed = False
    for line in open(sys.argv[1], encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 6:
            continue
        locale, path = parts[0], parts[1]
        title = bytes.fromhex(parts[2])
        shown, artist, album = (bytes.fromhex(p).decode("utf-8") for p in parts[3:])
        for p in check(locale, path, title, shown, artist, album):
            failed = True
            print("%s: %s" % (path, p))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
