#!/usr/bin/env python3
"""Every track ends, in a series: run inside tests/support/with-session.sh --pulse (and --x11
--dbus for the player).

    track_ends_test.py RUNTIME_DIR CASE

Fifty short MP3 tracks in a row (0.3 s, 1 s and 5 s, mixed), on a private PulseAudio server whose
null sink's monitor is recorded. Consecutive tracks hold different tones, so what is heard of
each can be told apart even where no silence lies between them.

Cases:
  engine  through the MP3 engine as the player drives it (close, open, seek 0, play, poll until
          it stops), some tracks paused or seeked on the way: each track is heard whole, and its
          end is reported within 200 ms of the moment its last sound was heard
  player  the player on a folder of them, started on the first: it plays every track whole, in
          order, each starting within 200 ms of the end of the one before, and stops after the
          last
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session_test import (RATE, Player, Recorder, fail, playback_status, run,  # noqa: E402
                          wait_for)

TONES = {"A": 660.0, "B": 990.0}
LENGTHS = [0.3, 1.0, 0.3, 1.0, 0.3, 1.0, 0.3, 1.0, 5.0]
COUNT = 50
# What is heard of a track may differ from its length by a window at either end, and by the
# encoder's delay and padding (silence, about 50 ms at 44.1 kHz).
HEARD_SLACK = 0.1
# A track's end reported after its last sound, at most (the output asks the server every 100 ms
# while a tail plays out); and before it, at most (the recorder's windows are 20 ms).
END_LATE, END_EARLY = 0.2, 0.05
# From the end of one track's sound to the start of the next one's, in the player.
NEXT_LIMIT = 0.2


def tone_of(index):
    return "AB"[index % 2]


def make_tracks(folder):
    """COUNT tracks as (path, tone, seconds): copies of six encodings."""
    os.makedirs(folder, exist_ok=True)
    encoded = {}
    for seconds in set(LENGTHS):
        for name, freq in TONES.items():
            wav = os.path.join(folder, "tone.wav")
            run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", str(seconds), "sine",
                str(freq), "vol", "0.5")
            mp3 = os.path.join(folder, "base-%s-%s.mp3" % (name, seconds))
            run("lame", "--quiet", "-b", "128", wav, mp3)
            os.remove(wav)
            encoded[(name, seconds)] = mp3
    tracks = []
    for i in range(COUNT):
        seconds = LENGTHS[i % len(LENGTHS)]
        path = os.path.join(folder, "%02d.mp3" % i)
        shutil.copyfile(encoded[(tone_of(i), seconds)], path)
        tracks.append((path, tone_of(i), seconds))
    for mp3 in encoded.values():
        os.remove(mp3)
    return tracks


def heard_runs(rec, since):
    """What was heard after `since`: [(tone, first window's time, end time, seconds heard)], one
    run per tone change. Silence inside a run (a pause) does not end it, nor count in it."""
    runs = []
    for t, tone, _ in rec.since(since):
        if tone is None:
            continue
        end = t + Recorder.WINDOW / RATE
        if runs and runs[-1][0] == tone:
            runs[-1][2] = end
            runs[-1][3] += Recorder.WINDOW / RATE
        else:
            runs.append([tone, t, end, Recorder.WINDOW / RATE])
    return runs


def check_runs(runs, expected):
    """`expected`: [(tone, seconds heard)] in order."""
    got = [r[0] for r in runs]
    want = [e[0] for e in expected]
    if got != want:
        fail("heard %d tone runs %s, not the %d tracks %s" % (len(got), "".join(got), len(want), "".join(want)))
    for i, (run_, (tone, seconds)) in enumerate(zip(runs, expected)):
        if abs(run_[3] - seconds) > HEARD_SLACK:
            fail("track %d (%s, %.1f s) heard for %.3f s" % (i, tone, seconds, run_[3]))


def case_engine(runtime):
    folder = os.path.join(os.environ["VSPL_SESSION_DIR"], "media")
    tracks = make_tracks(folder)
    args, expected = [], []
    for i, (path, tone, seconds) in enumerate(tracks):
        cycle = i // len(LENGTHS)
        what = ""
        if seconds == 5.0 and cycle % 2:
            what, seconds = ":seek", seconds - 0.8  # 1.0 s reached at 0.2 s
        elif i % len(LENGTHS) in (3, 4) and cycle % 2 == 0:
            what = ":pause"
        args.append(path + what)
        expected.append((tone, seconds))
    env = dict(os.environ)
    env.pop("SDL_AUDIODRIVER", None)  # the real sound server
    driver = os.path.join(runtime, "track_ends_driver")
    rec = Recorder(TONES)
    try:
        # A sink that has played nothing yet has rendered up to two seconds of silence ahead,
        # which the first stream waits behind: one track first, not timed.
        subprocess.run([driver, tracks[0][0]], env=env, capture_output=True, check=False)
        since = time.monotonic()
        result = subprocess.run([driver] + args, env=env, capture_output=True, text=True, timeout=240)
        lines = [line.split() for line in result.stdout.splitlines()]
        if result.returncode != 0:
            fail("the engine run ended with %d after %d tracks: %s %s"
                 % (result.returncode, len(lines), " ".join(lines[-1]) if lines else "", result.stderr.strip()))
        ends = [float(line[2]) for line in lines]
        rec.until(ends[-1] + 0.3)
        runs = heard_runs(rec, since)
    finally:
        rec.stop()
    check_runs(runs, expected)
    offsets = [end - run_[2] for end, run_ in zip(ends, runs)]
    worst = max(offsets, key=abs)
    print("%d tracks: each end reported %+.3f to %+.3f s from its last sound (worst %+.3f)"
          % (len(runs), min(offsets), max(offsets), worst))
    for i, offset in enumerate(offsets):
        if not -END_EARLY <= offset <= END_LATE:
            fail("track %d: its end reported %+.3f s from its last sound" % (i, offset))


def case_player(runtime):
    player = Player(runtime)
    tracks = make_tracks(player.media)
    rec = Recorder(TONES)
    try:
        since = time.monotonic()
        player.start(tracks[0][0])
        wait_for("MPRIS", lambda: playback_status() in ("Playing", "Stopped"), seconds=10)
        total = sum(seconds for _, _, seconds in tracks)
        wait_for("the player to stop after the last track", lambda: playback_status() == "Stopped",
                 seconds=total + 30)
        stopped = time.monotonic()
        rec.until(stopped + 0.3)
        runs = heard_runs(rec, since)
    finally:
        rec.stop()
        player.stop()
    check_runs(runs, [(tone, seconds) for _, tone, seconds in tracks])
    gaps = [b[1] - a[2] for a, b in zip(runs, runs[1:])]
    print("%d tracks: the next one heard %.3f to %.3f s after the end of the one before"
          % (len(runs), min(gaps), max(gaps)))
    print("gaps: " + " ".join("%.2f" % gap for gap in gaps))
    for i, gap in enumerate(gaps):
        if gap > NEXT_LIMIT:
            fail("track %d heard %.3f s after the end of track %d" % (i + 1, gap, i))
    if stopped - runs[-1][2] > 2.0:
        fail("stopped reported %.3f s after the last track" % (stopped - runs[-1][2]))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    runtime, case = sys.argv[1], sys.argv[2]
    globals()["case_" + case](runtime)
    print("passed: " + case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
