#!/usr/bin/env python3
"""An independent judge of a tag write: mutagen reads the file before and after.

    id3_oracle.py LIST

Each line of LIST holds, separated by tabs: the file before, the file after, then the fields the
write changed as name=value (title, artist, album, year, genre, comment). For every pair, mutagen
must find: the same ID3v2 version; every frame but those of the changed fields (for the comment:
the first one without a description) equal and in the same order; the new values; and the bytes
after the first tag (the audio, further tags) unchanged, apart from an ID3v1 tag at the very end.
Prints what differs; exits 1 when anything does.
"""
import sys

from mutagen.id3 import ID3, ID3NoHeaderError


def read(path):
    try:
        tag = ID3(path, translate=False, load_v1=False)
    except ID3NoHeaderError:
        tag = None
    data = open(path, "rb").read()
    start = tag.size if tag is not None else 0
    if data[start:start + 3] == b"3DI":
        start += 10  # a 2.4 footer
    end = len(data) - 128 if len(data) - start >= 128 and data[-128:-125] == b"TAG" else len(data)
    return tag, data[start:end]


IDS = {"title": ("TIT2",), "artist": ("TPE1",), "album": ("TALB",), "year": ("TYER", "TDRC"),
       "genre": ("TCON",)}


def owned(frame, fields, seen):
    for name, ids in IDS.items():
        if name in fields and frame.FrameID in ids:
            return True
    if "comment" in fields and frame.FrameID == "COMM" and frame.desc == "" and "comment" not in seen:
        seen.add("comment")
        return True
    return False


def others(tag, fields, after=False):
    seen = set()
    if after and fields.get("comment") == "":
        # mutagen passes over a comment frame with an empty text: the emptied comment is not
        # among the frames it gives, so no other comment is taken for it.
        seen.add("comment")
    return [repr(f) for f in tag.values() if not owned(f, fields, seen)] if tag is not None else []


def value(tag, name):
    if name == "comment":
        return [f.text[0] if f.text else "" for f in tag.getall("COMM") if f.desc == ""][:1]
    if name == "genre":
        return [g for f in tag.getall("TCON") for g in f.genres][:1]
    return [str(t) for i in IDS[name] for f in tag.getall(i) for t in f.text][:1]


def check(before, after, fields):
    problems = []
    old, old_rest = read(before)
    new, new_rest = read(after)
    if (old is None) != (new is None):
        problems.append("an ID3v2 tag appeared or vanished")
    if old is not None and new is not None:
        if old.version != new.version:
            problems.append("version %s became %s" % (old.version, new.version))
        was, now = others(old, fields), others(new, fields, after=True)
        if was != now:
            gone = [f[:200] for f in was if f not in now]
            came = [f[:200] for f in now if f not in was]
            problems.append("frames not owned differ: gone %s, new %s%s" %
                            (gone, came, "" if gone or came else " (order)"))
        for name, expected in fields.items():
            if name == "comment" and expected == "":
                continue  # invisible to mutagen (above); our own reader checks it
            got = value(new, name)
            if got != ([expected] if expected else []):
                problems.append("%s %r, expected %r" % (name, got, expected))
    if old_rest != new_rest:
        problems.append("bytes after the tag changed (%d -> %d bytes)" % (len(old_rest), len(new_rest)))
    return problems


def main():
    failed = False
    for line in open(sys.argv[1], encoding="utf-8"):
        line = line.rstrip("\n")
        if not line:
            continue
        parts = line.split("\t")
        fields = dict(p.split("=", 1) for p in parts[2:])
        for p in check(parts[0], parts[1], fields):
            failed = True
            print("%s: %s" % (parts[1], p))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
