#!/usr/bin/env python3
"""Prints the MCI service's figures next to the reference tools on the same files.

  MIDI render throughput     mci_bench midi   vs  fluidsynth -ni -F out.raw <SoundFont> file.mid
  AVI decode + convert       mci_bench avi    vs  ffmpeg -i file.avi -f null -
  WAVE real-time playback    mci_bench wave   vs  ffplay -nodisp -autoexit file.wav   (CPU time)
  MIDI open, memory          mci_bench open   on songs of many events: 63 MB of program changes
                                              (past the event limit) and one at the limit

usage: bench/mci/run.py [build folder, default build]   (needs the mci_bench target built)
Every figure is the best of a few runs; both sides use SDL's dummy audio driver for playback.
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
BENCH = os.path.join(BUILD, "bin", "mci_bench")
RUNS = 3
SOUNDFONTS = ["/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
              "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/soundfonts/default.sf2",
              "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/sounds/sf2/FluidR3_GS.sf2"]
ENV = dict(os.environ, SDL_AUDIODRIVER="dummy")


def run(cmd, **kw):
    """Runs a command; returns (wall seconds, cpu seconds, stdout)."""
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=ENV, **kw)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(cmd)}")
    return wall, usage.ru_utime + usage.ru_stime, out.decode()


def best(cmd, key=0, runs=RUNS):
    return min((run(cmd) for _ in range(runs)), key=lambda r: r[key])


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def make_midi(path, seconds=60):
    """A busy General MIDI song: eight melodic tracks of chords and runs, plus drums."""
    rnd = random.Random(7)
    ppq, tempo = 480, 500000
    eighth = ppq // 2
    steps = seconds * 4  # eighth notes at 120 bpm
    tracks = [b"\x00\xFF\x51\x03" + tempo.to_bytes(3, "big") + b"\x00\xFF\x2F\x00"]
    for ch in range(9):
        channel = 9 if ch == 8 else ch
        ev = bytearray(b"\x00" + bytes([0xC0 | channel, rnd.choice([0, 4, 19, 24, 33, 40, 48, 56, 73, 81])]))
        for _ in range(steps):
            notes = [rnd.randint(36, 84) for _ in range(3 if channel != 9 else 2)]
            for i, n in enumerate(notes):
                ev += b"\x00" + bytes([0x90 | channel, n, rnd.randint(60, 110)])
            for i, n in enumerate(notes):
                ev += vlq(eighth if i == 0 else 0) + bytes([0x80 | channel, n, 64])
        ev += b"\x00\xFF\x2F\x00"
        tracks.append(bytes(ev))
    data = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), ppq)
    for t in tracks:
        data += b"MTrk" + struct.pack(">I", len(t)) + t
    with open(path, "wb") as f:
        f.write(data)


def make_program_changes(path, events):
    """One track of `events` program changes, one tick apart, with running status."""
    body = b"\x00\xC0\x05" + b"\x01\x05" * (events - 1) + b"\x00\xFF\x2F\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(body)) + body)


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], check=True)


def main():
    if not os.access(BENCH, os.X_OK):
        sys.exit(f"{BENCH} not found: build the mci_bench target first")
    soundfont = next((s for s in SOUNDFONTS if os.path.isfile(s)), None)
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "busy.mid")
        avi = os.path.join(tmp, "clip.avi")
        wav = os.path.join(tmp, "music.wav")
        make_midi(mid)
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=640x480:rate=25:duration=20", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=44100:duration=20", "-c:v", "mpeg4", "-q:v", "4", "-c:a",
               "pcm_s16le", "-ac", "2", avi)
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=15", "-ac", "2", "-c:a",
               "pcm_s16le", wav)

        print("MCI service benchmark (best of %d)" % RUNS)
        print("%-34s %12s %12s %8s %s" % ("", "ours", "reference", "ratio", "goal"))

        # MIDI: seconds of music rendered per second.
        if soundfont:
            wall, _, out = best([BENCH, "midi", mid])
            media = float(out.split("media=")[1])
            ours = media / wall
            raw = os.path.join(tmp, "out.raw")
            rwall, _, _ = best(["fluidsynth", "-ni", "-F", raw, soundfont, mid])
            rendered = os.path.getsize(raw) / 4 / 44100
            ref = rendered / rwall
            print("%-34s %11.1fx %11.1fx %8.2f %s" % ("MIDI render (music s per s)", ours, ref, ours / ref, ">= 0.9"))
        else:
            print("MIDI render: no SoundFont installed, skipped")

        # AVI: pictures decoded and converted per second, against ffmpeg decoding to nothing.
        wall, _, out = best([BENCH, "avi", avi, "640", "480"])
        pictures = int(out.split("pictures=")[1].split()[0])
        rwall, _, _ = best(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", avi, "-f", "null", "-"])
        print("%-34s %10.0f/s %10.0f/s %8.2f %s" % ("AVI decode+convert (pictures/s)", pictures / wall,
                                                     pictures / rwall, rwall / wall, ">= 0.95"))

        # MIDI open: the time of the open (the player's window waits for it) and the peak memory,
        # for a 63 MB song of program changes (two bytes an event: past the limit, refused) and a
        # song of as many events as the limit allows.
        if soundfont:
            for label, events in (("63 MB of program changes", (63 << 20) // 2), ("4,194,304 events", 1 << 22)):
                big = os.path.join(tmp, "events.mid")
                make_program_changes(big, events)
                out = run([BENCH, "open", big])[2]
                fields = dict(f.split("=") for f in out.split())
                print("%-34s %10.2f s %8s MB   opened=%s %s" % ("MIDI open, " + label, float(fields["seconds"]),
                                                           fields["peak_mb"], fields["opened"], "< 1 s, < 200 MB"))
                os.remove(big)

        # WAVE: CPU time of real-time playback.
        _, cpu, _ = best([BENCH, "wave", wav], key=1, runs=2)
        _, rcpu, _ = best(["ffplay", "-nodisp", "-autoexit", "-loglevel", "error", wav], key=1, runs=2)
        print("%-34s %11.3fs %11.3fs %8.2f %s" % ("WAVE playback CPU (15 s file)", cpu, rcpu, cpu / rcpu, "<= 0.8"))


if __name__ == "__main__":
    main()
