#!/usr/bin/env python3
"""A whole session of the real player driven by clients nobody here wrote: playerctl (MPRIS),
the command line, and the window manager (openbox, through xdotool and xprop). Runs inside
tests/support/with-session.sh --wm --dbus; the player is a portable copy of the build tree's.
Usage: playerctl_session.py BUILD_DIR"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from urllib.parse import unquote, urlparse

BUILD = os.path.abspath(sys.argv[1])
failures = []


def fail(message):
    print("FAIL:", message, flush=True)
    failures.append(message)


def check(condition, message):
    if not condition:
        fail(message)
    return condition


def wait_for(condition, what, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    fail("timed out waiting for " + what)
    return None


def png(width, height, rgb):
    """A small PNG of one colour, written by hand."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


tmp = tempfile.mkdtemp(prefix="vspl-playerctl.")
app, music, cache, run = (os.path.join(tmp, d) for d in ("app", "music", "cache", "run"))
for d in (app, music, cache, run):
    os.makedirs(d)
os.chmod(run, 0o700)

# A portable copy: the executable with its engines beside it keeps its settings there.
for name in ("vspl", "libvbmp3.so", "libvsplmci.so", "libvspl_audio.so", "help.txt"):
    shutil.copy2(os.path.join(BUILD, "bin", name), app)

# Fixtures: an MP3 of 2.5 s with a full tag and a cover picture (written by lame), a WAVE of
# 1.75 s. Neither length is a whole number of seconds.
cover = png(8, 8, (200, 40, 40))
with open(os.path.join(tmp, "cover.png"), "wb") as f:
    f.write(cover)
subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", os.path.join(tmp, "tone.wav"),
                "synth", "2.5", "sine", "440", "vol", "0.3"], check=True)
tagged = os.path.join(music, "01 Tagged.mp3")
subprocess.run(["lame", "--quiet", "-b", "64", "--id3v2-only", "--tt", "Tagged Tone", "--ta", "The Artist",
                "--tl", "The Album", "--tg", "Jazz", "--tn", "3/9", "--ti", os.path.join(tmp, "cover.png"),
                os.path.join(tmp, "tone.wav"), tagged], check=True)
# Its lyrics, in an LRC file beside it: ID tags, stamps and word stamps are not part of the text.
with open(os.path.join(music, "01 Tagged.lrc"), "w", encoding="utf-8") as f:
    f.write("[ar:The Artist]\n[00:00.50]first line\n[00:01.50]<00:01.50>second <00:02.00>läne\n")
subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(music, "02 Sweep.wav"),
                "synth", "1.75", "sine", "880-220", "vol", "0.3"], check=True)

ini = os.path.join(app, "vspl.ini")
with open(ini, "w") as f:
    f.write(f"[AppSetting]\nFPath={music}/\nListIndex=0\nShowTitle=True\n[Desktop]\nVolume=80\n")

env = dict(os.environ)
env.pop("LD_LIBRARY_PATH", None)
env.pop("QT_QPA_PLATFORM", None)
env.update(XDG_RUNTIME_DIR=run, XDG_CACHE_HOME=cache, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
           HOME=tmp, SDL_AUDIODRIVER="dummy")
vspl = os.path.join(app, "vspl")


def cli(*args, display=True):
    e = dict(env)
    if not display:
        e.pop("DISPLAY", None)
    return subprocess.run([vspl, *args], env=e, capture_output=True, text=True, timeout=20)


def pc(*args):
    r = subprocess.run(["playerctl", "-p", "vspl", *args], env=env, capture_output=True, text=True, timeout=10)
    return r.stdout.strip() if r.returncode == 0 else "ERROR: " + r.stderr.strip()


def meta(key):
    return pc("metadata", key)


# --- The command line without a player: answers on the terminal, no window, no lock. -------------
r = cli("--help", display=False)
check(r.returncode == 0 and r.stdout.startswith("Usage: vspl") and r.stderr == "", f"--help: {r}")
r = cli("--version", display=False)
check(r.returncode == 0 and r.stdout.startswith("Vesprine MediaPlayer 1.") and r.stderr == "", f"--version: {r}")
r = cli("--no-such-option", display=False)
check(r.returncode == 2 and r.stdout == "" and "unknown option" in r.stderr and "Usage:" in r.stderr,
      f"unknown option: {r}")
for bad, words in (("/nonexistent/x.mp3", "no such file"), ("/etc/passwd", "not a file the player plays")):
    r = cli(bad, display=False)
    check(r.returncode == 2 and words in r.stderr and r.stdout == "", f"{bad}: {r}")
check(not os.path.exists(os.path.join(run, "vspl.lock")), "the command line checks took the instance lock")

# --- The player. -------------------------------------------------------------------------------
player = subprocess.Popen([vspl], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
try:
    wait_for(lambda: pc("status") == "Stopped", "the player on the bus", 30)

    lines = []
    follow = subprocess.Popen(["playerctl", "-p", "vspl", "--follow", "metadata", "--format",
                               "{{xesam:title}}|{{xesam:trackNumber}}"],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    threading.Thread(target=lambda: [lines.append(l.rstrip("\n")) for l in follow.stdout], daemon=True).start()
    wait_for(lambda: lines, "the first --follow line")

    # The tag: what the engine reads, the track number and the cover picture (written once).
    check(meta("xesam:title") == "Tagged Tone", "title: " + meta("xesam:title"))
    check(meta("xesam:artist") == "The Artist", "artist: " + meta("xesam:artist"))
    check(meta("xesam:album") == "The Album", "album: " + meta("xesam:album"))
    check(meta("xesam:genre") == "Jazz", "genre: " + meta("xesam:genre"))
    # The track number and the cover come from the file on a thread of their own, a moment later.
    wait_for(lambda: meta("xesam:trackNumber") == "3" and meta("mpris:artUrl"), "the track number and the cover")
    check(unquote(urlparse(meta("xesam:url")).path) == tagged, "url: " + meta("xesam:url"))
    length = int(meta("mpris:length"))
    check(abs(length - 2500000) <= 30000, f"MP3 length {length} us, not 2.5 s")
    art = urlparse(meta("mpris:artUrl"))
    art_path = unquote(art.path)
    check(art.scheme == "file" and os.path.dirname(art_path) == os.path.join(cache, "vspl"),
          "artUrl: " + meta("mpris:artUrl"))
    if os.path.isfile(art_path):
        with open(art_path, "rb") as f:
            check(f.read() == cover, "the cached picture is not the tag's")
    else:
        fail("no cached picture at " + art_path)
    check(meta("xesam:asText") == "first line\nsecond läne", "asText: " + repr(meta("xesam:asText")))
    trackid = meta("mpris:trackid")

    # Mistakes on the command line leave the running player alone.
    for bad in ("/etc/passwd", "/nonexistent/x.mp3"):
        r = cli(bad)
        check(r.returncode == 2, f"{bad} with a player running: {r.returncode}")
    # (The mistakes end before the instance check: nothing was sent that could still arrive.)
    check(pc("status") == "Stopped" and meta("mpris:trackid") == trackid and
          unquote(urlparse(meta("xesam:url")).path) == tagged, "the running player was touched")

    # play-pause twice, play while playing, pause while paused.
    pc("play-pause")
    wait_for(lambda: pc("status") == "Playing", "play-pause to play")
    pc("play-pause")
    wait_for(lambda: pc("status") == "Paused", "play-pause to pause")
    # Each command acts before its call returns, so the state read next is its result.
    pc("pause")
    check(pc("status") == "Paused", "pause while paused resumed")
    pc("play-pause")
    wait_for(lambda: pc("status") == "Playing", "play-pause to resume")
    pc("play")
    check(pc("status") == "Playing", "play while playing changed the state")

    # The position moves between whole seconds, with the clock.
    pc("loop", "Track")  # so the short track plays on while the position is read
    check(pc("loop") == "Track", "loop Track: " + pc("loop"))
    def timed_position():
        before = time.monotonic()
        value = float(pc("position"))
        after = time.monotonic()
        return value, (before + after) / 2, (after - before) / 2

    # A reading between whole seconds, early enough that the next one is before the end.
    first = wait_for(lambda: (lambda r: r if 0.2 < r[0] % 1 < 0.8 and r[0] < 1.5 else None)(timed_position()),
                     "a position between whole seconds")
    if first:
        time.sleep(0.4)
        second = timed_position()
        moved, elapsed = second[0] - first[0], second[1] - first[1]
        print(f"position {first[0]:.3f} -> {second[0]:.3f} s in {elapsed:.3f} s", flush=True)
        check(abs(moved - elapsed) < 0.15 + first[2] + second[2],
              f"position moved {moved:.3f} s in {elapsed:.3f} s")
    pc("position", "1.5")
    check(0.5 <= float(pc("position")) <= 2.2, "position after a seek: " + pc("position"))
    check(pc("status") == "Playing", "a seek stopped playback")

    pc("loop", "Playlist")
    check(pc("loop") == "Playlist", "loop Playlist: " + pc("loop"))
    pc("loop", "None")
    check(pc("loop") == "None", "loop None: " + pc("loop"))

    # Volume: read from the settings file, written through the bus.
    check(abs(float(pc("volume")) - 0.8) < 1e-6, "saved volume: " + pc("volume"))
    pc("volume", "0.5")
    check(abs(float(pc("volume")) - 0.5) < 1e-6, "volume after 0.5: " + pc("volume"))

    pc("stop")
    wait_for(lambda: pc("status") == "Stopped", "stop")
    check(float(pc("position")) == 0.0, "position after stop: " + pc("position"))

    pc("next")
    wait_for(lambda: meta("xesam:url").endswith("Sweep.wav"), "next")
    check(meta("mpris:length") == "1750000", "WAVE length: " + meta("mpris:length"))
    check(meta("mpris:trackid") != trackid, "the trackid did not change with the track")
    as_text = meta("xesam:asText")  # no such key: empty, or playerctl's error
    check(as_text == "" or as_text.startswith("ERROR"), "the WAVE file kept the lyrics: " + as_text)
    pc("previous")
    wait_for(lambda: meta("xesam:title") == "Tagged Tone", "previous")
    check(meta("xesam:asText") == "first line\nsecond läne", "asText after previous: " + meta("xesam:asText"))
    wait_for(lambda: len(lines) >= 3, "--follow lines for next and previous")
    check(all(lines), f"--follow printed a blank line: {lines}")
    print(f"MP3 length {length} us, art {art_path}, --follow lines {lines}", flush=True)
    check("Tagged Tone|3" in lines and any("Sweep" in l for l in lines), f"--follow: {lines}")

    # A bare second start brings the minimised window back and activates it.
    wids = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(player.pid)],
                                           env=env, capture_output=True, text=True).stdout.split(),
                    "the player's window")
    wid = wids[0] if wids else "0"

    def hidden():
        return "_NET_WM_STATE_HIDDEN" in subprocess.run(["xprop", "-id", wid, "_NET_WM_STATE"], env=env,
                                                        capture_output=True, text=True).stdout

    def active():
        r = subprocess.run(["xdotool", "getactivewindow"], env=env, capture_output=True, text=True)
        return r.stdout.strip() == wid

    subprocess.run(["xdotool", "windowminimize", wid], env=env)
    wait_for(hidden, "the window minimised")
    r = cli()
    check(r.returncode == 0 and r.stdout == "" and r.stderr == "", f"bare second start: {r}")
    wait_for(lambda: not hidden() and active(), "the window raised and active after a bare second start")

    subprocess.run(["dbus-send", "--session", "--type=method_call", "--dest=org.mpris.MediaPlayer2.vspl",
                    "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"], env=env, check=True)
    try:
        check(player.wait(15) == 0, "the player's exit status")
    except subprocess.TimeoutExpired:
        fail("the player did not quit")
    follow.terminate()
    with open(ini) as f:
        settings = f.read()
    check("[Desktop]\nVolume=50" in settings, "volume not saved: " + settings)
    check(f"FPath={music}/" in settings, "folder changed: " + settings)
finally:
    if player.poll() is None:
        player.kill()
        player.wait()
    err = player.stderr.read() if player.stderr else ""
    if failures and err:
        print("player's stderr:", err)
    shutil.rmtree(tmp, ignore_errors=True)

print(f"{0 if failures else 1} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
