#!/usr/bin/env python3
"""NEXT through MPRIS on tracks whose tags hold large cover pictures: how long the call takes
(the window answers it only once the track is changed) and what the cover cache holds after.

    tests/support/with-session.sh --pulse --x11 --dbus -- python3 bench/player/cover_next.py [BUILD]

BUILD is the build folder (default build), holding bin/vspl and its libraries. Six 30 s tracks,
each with a 30 MB picture (past the size the player takes) and then six with 1 MB pictures; the
cache is a folder of the session's own. Goal: NEXT under 0.1 s; the cache within its bounds.
"""
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "session"))
import session_test as st  # noqa: E402  (the session tests' player and MPRIS helpers)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    cache = os.path.join(os.environ["VSPL_SESSION_DIR"], "cache")
    os.environ["XDG_CACHE_HOME"] = cache
    player = st.Player(os.path.join(build, "bin"))
    try:
        wav = os.path.join(os.environ["VSPL_SESSION_DIR"], "tone.wav")
        st.run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "30", "sine", "440", "vol", "0.5")
        audio = os.path.join(os.environ["VSPL_SESSION_DIR"], "tone.mp3")
        st.run("lame", "--quiet", "-b", "64", wav, audio)
        with open(audio, "rb") as f:
            frames = f.read()
        for i, size in enumerate([30 << 20] * 6 + [1 << 20] * 6):
            picture = b"\xff\xd8\xff\xe0" + os.urandom(size)
            with open(os.path.join(player.media, "t%02d.mp3" % i), "wb") as f:
                f.write(st.id3v23({b"TIT2": b"\x00Track %02d" % i,
                                   b"APIC": b"\x00image/jpeg\x00\x03\x00" + picture}) + frames)
        player.start(os.path.join(player.media, "t00.mp3"))
        st.wait_for("playing", lambda: st.playback_status() == "Playing", 20)
        for label, first in (("30 MB covers", 0), ("1 MB covers", 6)):
            times = []
            for i in range(first, first + 5):
                st.wait_for("track %d" % i, lambda: st.metadata_map().get("xesam:title") == "Track %02d" % i, 10)
                start = time.monotonic()
                st.send("reply", "Next")
                times.append(time.monotonic() - start)
            print("NEXT with %s: %s s (max %.3f s; goal < 0.1 s)"
                  % (label, " ".join("%.3f" % t for t in times), max(times)))
            if first == 0:
                st.send("reply", "Next")  # on to the 1 MB covers
        st.wait_for("the last cover", lambda: st.metadata_map().get("mpris:artUrl"), 10)
        folder = os.path.join(cache, "vspl")
        files = os.listdir(folder) if os.path.isdir(folder) else []
        size = sum(os.path.getsize(os.path.join(folder, f)) for f in files)
        print("cover cache after 12 tracks: %d files, %.1f MB" % (len(files), size / 1e6))
    finally:
        player.stop()


if __name__ == "__main__":
    main()
