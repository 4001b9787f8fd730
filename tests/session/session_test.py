#!/usr/bin/env python3
"""The player on a real desktop: run inside tests/support/with-session.sh.

    session_test.py RUNTIME_DIR CASE

RUNTIME_DIR holds the built player (vspl, its engines, the audio output). A portable copy of it
is made in the session's folder, so its settings file is written there. The sound server is a
private PulseAudio with a null sink whose monitor is recorded; the player is driven through its
MPRIS interface on a private bus, its close image with the pointer under a window manager.

Cases:
  stream      a tone heard at its pitch; the stream's name, icon and role; silence and no
              running stream while paused; the name follows the next track
  one_stream  seconds of playback keep one stream: the server never sees a second one
  restart     the sound server restarted while playing: the sound comes back by itself and the
              player keeps playing
  killed      the server ends the stream while it plays: a new one takes over by itself
  sigterm     SIGTERM while playing ends the player with its settings written
  close_video the close image with a video and the lyrics window shown ends the player (the
              window manager's close of the video window is refused)
  heard       what is heard follows the player at once, though the server holds sound ahead:
              a pause is silent within ~100 ms and resumes where it stopped, a seek's new
              position sounds within ~100 ms, MPRIS Position is what is heard
  tail        the end of a track is reported only once its last half second has been heard
  engines     a folder that mixes MP3 and WAVE files: NEXT, BACK, a click and a key in the file
              list, the end of a track and the ALL REPEAT wrap each play the entry they select,
              whichever engine held the track before
  big_folder  a folder of more than 32,767 entries: the titles of its last entries, and the
              end of the list without repeat stops there
  names       files and folders named in Latin-1 (not UTF-8) play from the command line, the
              hand-over, OpenUri and the saved settings; MPRIS gives their bytes percent-encoded
              and the title through the code page
  calls       every MPRIS method acts however it is sent: a call waiting for its reply, one sent
              without (NO_REPLY_EXPECTED), and dbus-send's default, a signal addressed to the player
  covers      the cover cache: bounded in files and bytes (the least recently used go), private
              (0700, 0600), a picture past the limit not taken, track changes not held up
  linked_ini  a vspl.ini linked from elsewhere is written through the link, which stays
"""
import json
import math
import os
import stat
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

RATE = 48000
MPRIS = "org.mpris.MediaPlayer2.vspl"
TONE_A, TONE_B = 660.0, 990.0


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, condition, seconds=5.0):
    """Polls `condition` until it returns a true value; fails the test after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("timed out waiting for " + what)
        time.sleep(0.05)


def run(*args, check=True):
    result = subprocess.run(args, capture_output=True, text=True)
    if check and result.returncode != 0:
        fail("%s: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


# ---- The sound server --------------------------------------------------------------------------

def sink_inputs():
    """The server's playback streams, [] while it does not answer."""
    result = subprocess.run(["pactl", "--format=json", "list", "sink-inputs"],
                            capture_output=True, text=True)
    if result.returncode != 0:
        return []
    try:
        return json.loads(result.stdout)
    except ValueError:
        return []


def running_input():
    """The one playback stream that is not corked, or None."""
    running = [i for i in sink_inputs() if not i.get("corked")]
    return running[0] if len(running) == 1 else None


def record(seconds, sink=None):
    """`seconds` of a sink's monitor (the session's null sink by default), mono floats."""
    sink = sink or os.environ["VSPL_PULSE_SINK"]
    parec = subprocess.Popen(["parec", "-d", sink + ".monitor",
                              "--latency-msec=20", "--format=s16le", "--rate=%d" % RATE,
                              "--channels=1", "--raw"], stdout=subprocess.PIPE)
    try:
        want = int(seconds * RATE) * 2
        skip = int(0.1 * RATE) * 2  # what the server held before the recording began
        data = b""
        while len(data) < skip + want:
            chunk = parec.stdout.read(skip + want - len(data))
            if not chunk:
                fail("parec ended")
            data += chunk
    finally:
        parec.kill()
        parec.wait()
    data = data[skip:]
    return [v / 32768.0 for v in struct.unpack("<%dh" % (len(data) // 2), data)]


def level(samples):
    return math.sqrt(sum(v * v for v in samples) / len(samples))


def pitch(samples):
    """Frequency from the median period between rising zero crossings (a gap where a stream
    starts does not move it)."""
    crossings = []
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if a < 0 <= b:
            crossings.append(i - 1 + a / (a - b))
    if len(crossings) < 3:
        return 0.0
    periods = sorted(b - a for a, b in zip(crossings, crossings[1:]))
    return RATE / periods[len(periods) // 2]


def expect_tone(freq, what, sink=None):
    samples = record(0.5, sink)
    heard, rms = pitch(samples), level(samples)
    print("%s: %.1f Hz at level %.3f" % (what, heard, rms))
    if rms < 0.05:
        fail("%s: silence (level %.4f)" % (what, rms))
    if abs(heard - freq) > 3:
        fail("%s: heard %.1f Hz, the file holds %.0f Hz" % (what, heard, freq))


class Recorder:
    """The null sink's monitor recorded in the background from now on, in windows of 20 ms, each
    with the monotonic time it was played at and what it holds: one of `tones`, or None
    (silence), and its level.

    A window's time is counted in samples from the start of the recording: the monitor gives a
    sample for every sample the sink plays, silence included, so the count is the sink's own
    clock. Read times only place the start: a read can come late (a loaded machine, this
    script's own analysis falling behind, the pipe filling up) but never early, so the start is
    the earliest that every read allows. Times taken from reads alone bunch up whenever the
    reader falls behind, which made seconds of sound look like a few windows."""

    WINDOW = RATE // 50

    def __init__(self, tones):
        self.tones = tones
        self.entries = []  # (index of its first sample, tone or None, level)
        self.start = math.inf  # monotonic time of the recording's first sample
        self.lock = threading.Lock()
        self.parec = subprocess.Popen(["parec", "-d", os.environ["VSPL_PULSE_SINK"] + ".monitor",
                                       "--latency-msec=10", "--format=s16le", "--rate=%d" % RATE,
                                       "--channels=1", "--raw"], stdout=subprocess.PIPE, bufsize=0)
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        pending = b""
        total = 0  # samples read so far
        while True:
            chunk = self.parec.stdout.read(self.WINDOW * 2)
            if not chunk:
                return
            now = time.monotonic()
            pending += chunk
            total += len(chunk) // 2
            with self.lock:
                self.start = min(self.start, now - total / RATE)
            whole = len(pending) // (self.WINDOW * 2)
            first = total - len(pending) // 2  # the index of pending's first sample
            for i in range(whole):
                part = pending[i * self.WINDOW * 2:(i + 1) * self.WINDOW * 2]
                samples = [v / 32768.0 for v in struct.unpack("<%dh" % self.WINDOW, part)]
                entry = (first + i * self.WINDOW, self._tone(samples), level(samples))
                with self.lock:
                    self.entries.append(entry)
            pending = pending[whole * self.WINDOW * 2:]

    @property
    def windows(self):
        """Every window so far: (monotonic time of its first sample, tone or None, level)."""
        with self.lock:
            return [(self.start + i / RATE, tone, lvl) for i, tone, lvl in self.entries]

    def _tone(self, samples):
        if level(samples) < 0.05:
            return None
        best, power = None, 0.0
        for name, freq in self.tones.items():
            # Goertzel: the power of one frequency in the window.
            k = 2 * math.cos(2 * math.pi * freq / RATE)
            a = b = 0.0
            for v in samples:
                a, b = v + k * a - b, a
            p = a * a + b * b - k * a * b
            if p > power:
                best, power = name, p
        return best

    def stop(self):
        self.parec.kill()
        self.parec.wait()

    def since(self, t):
        return [w for w in self.windows if w[0] >= t]

    def first(self, what, after, test, seconds=3.0, level_below=None):
        """The time of the first window at or after `after` whose tone passes `test` (and whose
        level is below `level_below`, when given); waits for it."""
        def found():
            for w in self.since(after):
                if test(w[1]) and (level_below is None or w[2] < level_below):
                    return w
            return None
        return wait_for(what, found, seconds)[0]

    def until(self, t, seconds=3.0):
        """Waits until what was played up to time `t` has been recorded."""
        def reached():
            windows = self.windows
            return windows and windows[-1][0] >= t
        wait_for("the recording to reach %.2f" % t, reached, seconds)


def mp3_of_tones(path, title, sections):
    """An MP3 (44.1 kHz mono) of tones one after the other: [(frequency, seconds), ...]."""
    parts = []
    for i, (freq, seconds) in enumerate(sections):
        part = "%s.%d.wav" % (path, i)
        run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", part, "synth", str(seconds), "sine",
            str(freq), "vol", "0.5")
        parts.append(part)
    wav = path + ".wav"
    run("sox", *parts, wav)
    run("lame", "--quiet", "-b", "128", "--tt", title, wav, path)
    for part in parts + [wav]:
        os.remove(part)
    return path


# ---- The player ---------------------------------------------------------------------------------

class Player:
    def __init__(self, runtime):
        session = os.environ["VSPL_SESSION_DIR"]
        self.folder = os.path.join(session, "player")
        self.media = os.path.join(session, "media")
        os.makedirs(self.folder)
        os.makedirs(self.media)
        for name in os.listdir(runtime):
            if name == "vspl" or name.endswith(".so") or name == "help.txt":
                shutil.copy2(os.path.join(runtime, name), self.folder)
        self.ini = os.path.join(self.folder, "vspl.ini")
        self.process = None

    def tone(self, name, title, freq):
        wav = os.path.join(os.environ["VSPL_SESSION_DIR"], name + ".wav")
        run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "30", "sine",
            str(freq), "vol", "0.5")
        path = os.path.join(self.media, name + ".mp3")
        run("lame", "--quiet", "-b", "64", "--tt", title, wav, path)
        os.remove(wav)
        return path

    def video(self, name):
        path = os.path.join(self.media, name + ".avi")
        run("ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "testsrc=size=160x120:rate=10:duration=20", "-f", "lavfi", "-i",
            "sine=frequency=330:duration=20", "-c:v", "mjpeg", "-q:v", "14", "-c:a", "pcm_u8",
            "-ar", "11025", "-ac", "1", path)
        return path

    def start(self, path, server=True):
        """Starts the player on `path` (text or the bytes of a name): on the session's sound
        server, or without one (`server` false: SDL's dummy device, which plays by the clock)."""
        env = dict(os.environ)
        if server:
            env.pop("SDL_AUDIODRIVER", None)  # the real sound server
        else:
            env.pop("PULSE_SERVER", None)
            env["SDL_AUDIODRIVER"] = "dummy"
        env["QT_QPA_PLATFORM"] = "xcb"
        self.log = open(os.path.join(os.environ["VSPL_SESSION_DIR"], "vspl.log"), "w")
        self.process = subprocess.Popen([os.path.join(self.folder, "vspl"), path], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def running(self):
        return self.process.poll() is None

    def ended(self, seconds=5.0):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            fail("the player did not end")

    def stop(self):
        if self.process and self.running():
            self.process.kill()
            self.process.wait()

    def settings(self):
        values = {}
        if os.path.exists(self.ini):
            with open(self.ini, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if "=" in line:
                        key, value = line.strip().split("=", 1)
                        values[key.strip()] = value.strip()
        return values


def mpris(method):
    run("dbus-send", "--session", "--type=method_call", "--dest=" + MPRIS,
        "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player." + method)


# The three ways a method reaches the player: a call whose sender waits for the reply, a call
# sent without (its NO_REPLY_EXPECTED flag set), and what dbus-send sends without --print-reply
# and --type: a signal of that name addressed to the player.
SENDS = {"reply": ["--print-reply", "--type=method_call"], "no_reply": ["--type=method_call"], "signal": []}


def send(how, method, *args, interface="org.mpris.MediaPlayer2.Player"):
    run("dbus-send", "--session", *SENDS[how], "--dest=" + MPRIS, "/org/mpris/MediaPlayer2",
        interface + "." + method, *args)


def metadata_map():
    """The Metadata property as {key: its value as text} (an array: its first element)."""
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + MPRIS,
                          "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                          "string:org.mpris.MediaPlayer2.Player", "string:Metadata"],
                         capture_output=True, text=True).stdout
    values, key, in_array = {}, None, False

    def value_of(text):
        quote = text.find('"')
        return text[quote + 1:-1] if quote >= 0 else text.split()[-1]

    for line in out.splitlines():
        line = line.strip()
        if line.startswith("dict entry("):
            key, in_array = None, False
        elif key is None and line.startswith('string "'):
            key = value_of(line)
        elif key is not None and line.startswith("variant"):
            rest = line[len("variant"):].strip()
            if rest.startswith("array ["):
                in_array = True
            else:
                values[key] = value_of(rest)
        elif in_array and key not in values and line.startswith(("string", "int", "uint")):
            values[key] = value_of(line)
    return values


def playback_status():
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + MPRIS,
                          "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                          "string:org.mpris.MediaPlayer2.Player", "string:PlaybackStatus"],
                         capture_output=True, text=True).stdout
    for status in ("Playing", "Paused", "Stopped"):
        if '"%s"' % status in out:
            return status
    return None


def position_seconds():
    """The MPRIS position in seconds, or None while it does not answer."""
    out = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=" + MPRIS,
                          "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                          "string:org.mpris.MediaPlayer2.Player", "string:Position"],
                         capture_output=True, text=True).stdout.split()
    return int(out[-1]) / 1e6 if out and out[-1].lstrip("-").isdigit() else None


def metadata(key):
    """A field of the MPRIS metadata, "" while there is none."""
    return subprocess.run(["playerctl", "-p", "vspl", "metadata", key],
                          capture_output=True, text=True).stdout.strip()


def current_file():
    """The file name of the track MPRIS reports."""
    url = metadata("xesam:url")
    return os.path.basename(urllib.parse.unquote(urllib.parse.urlparse(url).path)) if url else None


def expect_playing(name, what, hold=1.2, seconds=8.0):
    """Waits until `name` plays, then until it has played `hold` seconds while still the
    current entry: a selection that the player moves past shows within a tick or two."""
    wait_for("%s: %s playing" % (what, name),
             lambda: current_file() == name and playback_status() == "Playing", seconds)

    def held():
        now = current_file()
        if now != name:
            fail("%s: %s played, then %s" % (what, name, now))
        position = position_seconds()
        return position is not None and position >= hold and playback_status() == "Playing"
    wait_for("%s: %s playing for %.1f s" % (what, name, hold), held, seconds)
    print("%s: %s plays" % (what, name))


def named(title):
    def check():
        stream = running_input()
        return stream if stream and stream["properties"].get("media.name") == title else None
    return check


# ---- Cases --------------------------------------------------------------------------------------

def case_stream(player):
    a = player.tone("a", "Session Tone A", TONE_A)
    player.tone("b", "Session Tone B", TONE_B)
    player.start(a)
    stream = wait_for("the stream named after the title", named("Session Tone A"))
    props = stream["properties"]
    for key, want in (("application.name", "Vesprine MediaPlayer"),
                      ("application.icon_name", "vspl"), ("media.role", "music")):
        if props.get(key) != want:
            fail("%s is %r, not %r" % (key, props.get(key), want))
    expect_tone(TONE_A, "playing")

    wait_for("MPRIS", lambda: playback_status() == "Playing")
    mpris("Pause")
    # Nothing plays: no stream of ours keeps running, so the sink may suspend.
    wait_for("no running stream while paused", lambda: not [i for i in sink_inputs() if not i.get("corked")])
    samples = record(0.3)
    if level(samples) > 0.001:
        fail("sound while paused (level %.4f)" % level(samples))
    if playback_status() != "Paused":
        fail("the player is not paused")

    mpris("Play")
    wait_for("the stream back after PLAY", named("Session Tone A"))
    expect_tone(TONE_A, "resumed")

    mpris("Next")
    wait_for("the stream renamed after the next title", named("Session Tone B"))
    expect_tone(TONE_B, "next track")

    mpris("Stop")
    wait_for("no running stream when stopped", lambda: not [i for i in sink_inputs() if not i.get("corked")])


def case_one_stream(player):
    # A playing stream stays the one the server was given: a sink that had nothing to play (the
    # null sink here) asks a new stream for its second block only once it has played what it ran
    # ahead, up to two seconds, and a player that takes that for a lost device opens stream after
    # stream. Every stream the server makes is counted from before the player starts.
    events = open(os.path.join(os.environ["VSPL_SESSION_DIR"], "events.log"), "w+")
    subscribe = subprocess.Popen(["pactl", "subscribe"], stdout=events, stderr=subprocess.STDOUT)
    try:
        # `pactl subscribe` makes a client of its own; once it is there, it is listening.
        wait_for("pactl subscribe", lambda: len([c for c in run("pactl", "list", "short", "clients").splitlines()
                                                 if "pactl" in c]) >= 1)
        a = player.tone("a", "Session Tone A", TONE_A)
        player.start(a)
        first = wait_for("the stream", named("Session Tone A"))
        wait_for("MPRIS", lambda: playback_status() == "Playing")
        wait_for("5 s played", lambda: (position_seconds() or 0) >= 5.0, seconds=20.0)
        expect_tone(TONE_A, "after 5 s")
        now = named("Session Tone A")()
        events.flush()
        with open(events.name) as f:
            created = [line.strip() for line in f if "'new' on sink-input" in line]
    finally:
        subscribe.terminate()
        subscribe.wait()
    print("streams made: %s" % created)
    if len(created) != 1:
        fail("%d streams made in 5 s of playback, not 1: %s" % (len(created), created))
    if not now or now["index"] != first["index"]:
        fail("the stream playing now is not the first one (#%s, then %s)"
             % (first["index"], now and now["index"]))


def case_restart(player):
    a = player.tone("a", "Session Tone A", TONE_A)
    player.start(a)
    wait_for("the stream", named("Session Tone A"))
    expect_tone(TONE_A, "before the restart")
    wait_for("MPRIS", lambda: playback_status() == "Playing")

    here = os.path.dirname(os.path.abspath(__file__))
    session_script = os.path.join(here, "..", "support", "with-session.sh")
    run("bash", session_script, "--restart-pulse")
    restarted = time.monotonic()
    wait_for("the stream on the new server", named("Session Tone A"), seconds=4.0)
    print("stream back %.2f s after the new server answered" % (time.monotonic() - restarted))
    expect_tone(TONE_A, "after the restart")
    if playback_status() != "Playing":
        fail("the player's state changed: %s" % playback_status())


def case_killed(player):
    # The server ends the stream (as when its device goes and no other takes the stream over);
    # the connection stays.
    a = player.tone("a", "Session Tone A", TONE_A)
    player.start(a)
    before = wait_for("the stream", named("Session Tone A"))
    expect_tone(TONE_A, "before")
    wait_for("MPRIS", lambda: playback_status() == "Playing")
    # pactl cannot end a stream; the server's command line can.
    cli = os.path.join(os.environ["VSPL_SESSION_DIR"], "pulse-cli")
    run("pactl", "load-module", "module-cli-protocol-unix", "socket=" + cli)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(cli)
        s.settimeout(5)
        s.sendall(b"kill-sink-input %d\n" % before["index"])
        s.shutdown(socket.SHUT_WR)  # the server's end closes after the command
        while s.recv(4096):
            pass
    after = wait_for("a new stream", lambda: (lambda s: s if s and s["index"] != before["index"] else None)(
        named("Session Tone A")()), seconds=4.0)
    print("stream #%s ended, #%s took over" % (before["index"], after["index"]))
    expect_tone(TONE_A, "after")
    if playback_status() != "Playing":
        fail("the player's state changed: %s" % playback_status())


def case_sigterm(player):
    a = player.tone("a", "Session Tone A", TONE_A)
    player.start(a)
    wait_for("the stream", named("Session Tone A"))
    expect_tone(TONE_A, "playing")
    if os.path.exists(player.ini):
        fail("settings written before the end")
    player.process.send_signal(signal.SIGTERM)
    code = player.ended()
    if code != 0:
        fail("the player ended with %d" % code)
    settings = player.settings()
    print("settings after SIGTERM:", settings)
    if settings.get("FPath") != player.media + "/" or settings.get("PlayFile") != "a.mp3":
        fail("the settings were not written: %r" % settings)


def x_window(name):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def case_close_video(player):
    clip = player.video("clip")
    # The lyrics window is shown too (restored from the last session).
    with open(player.ini, "w") as f:
        f.write("[GlobalOption]\nShowLyrics=1\n")
    player.start(clip)
    video = wait_for("the video window", lambda: x_window("clip.avi"))
    main = wait_for("the main window", lambda: x_window("Vspl - PLAYING"))
    wait_for("the lyrics window", lambda: x_window("Lyrics"))
    # The window manager's close is refused while the video is loaded.
    run("wmctrl", "-i", "-c", video)
    deadline = time.monotonic() + 1.0
    while time.monotonic() < deadline:
        if not x_window("clip.avi") or not player.running():
            fail("the video window closed while its video was loaded")
        time.sleep(0.05)
    # The close image: 16 x 16 pixels at 360, 8 in the main window.
    run("xdotool", "mousemove", "--window", main, "368", "16", "click", "1")
    code = player.ended()
    if code != 0:
        fail("the player ended with %d" % code)
    if player.settings().get("PlayFile") != "clip.avi":
        fail("the settings were not written: %r" % player.settings())


# A pause, a resume, a seek and the reported position against what is heard: the server holds
# about a second of sound ahead, which none of them may wait for. Measured on a quiet machine:
# 0-30 ms for each (a sanitizer build: a seek up to 55 ms, once 160 ms under load, as the seek
# waits for the decoder's first block). The limits leave room for a loaded machine and still
# catch a second of old sound.
HEARD_LIMIT = 0.15  # seconds from a pause or a resume to the sound's change
SEEK_LIMIT = 0.25   # ... from a seek (the decoder refills first)
POSITION_LIMIT = 0.1


def case_heard(player):
    tones = {"A": 660.0, "B": 990.0, "C": 1320.0, "D": 440.0}
    path = mp3_of_tones(os.path.join(player.media, "steps.mp3"), "Steps",
                        [(tones["A"], 4), (tones["B"], 4), (tones["C"], 4), (tones["D"], 8)])
    rec = Recorder(tones)
    try:
        player.start(path)
        wait_for("MPRIS", lambda: playback_status() == "Playing")

        # The position the player reports passes 4.0 s (A gives way to B in the file) when B
        # is heard.
        samples = []
        while not samples or samples[-1][1] < 4.3:
            before = time.monotonic()
            pos = position_seconds()
            if pos is not None:
                samples.append(((before + time.monotonic()) / 2, pos))
            if before - samples[0][0] > 10 if samples else False:
                fail("the position does not reach 4.3 s: %r" % samples[-3:])
        heard_b = rec.first("B heard", 0, lambda t: t == "B")
        crossing = next((t0 + (t1 - t0) * (4.0 - p0) / (p1 - p0)
                         for (t0, p0), (t1, p1) in zip(samples, samples[1:]) if p0 < 4.0 <= p1 and p1 > p0),
                        None)
        if crossing is None:
            fail("no report of the position around 4.0 s: %r" % samples)
        print("position 4.0 s reported %+.3f s from when B was heard" % (crossing - heard_b))
        if abs(crossing - heard_b) > POSITION_LIMIT:
            fail("the reported position is %.3f s off what is heard" % (crossing - heard_b))

        # Pause in B: silence at once; resumed, B goes on where it stopped.
        rec.until(heard_b + 0.8)
        asked = time.monotonic()
        mpris("Pause")
        silent = rec.first("silence after the pause", asked - 0.05, lambda t: t is None)
        print("pause heard after %.3f s" % (silent - asked))
        if silent - asked > HEARD_LIMIT:
            fail("the pause was heard %.3f s after it was asked for" % (silent - asked))
        wait_for("Paused", lambda: playback_status() == "Paused")
        rec.until(silent + 0.5)
        loud = [w for w in rec.since(silent) if w[0] <= silent + 0.5 and w[1] is not None]
        if loud:
            fail("sound while paused at %.3f s" % (loud[0][0] - silent))
        asked = time.monotonic()
        mpris("Play")
        back = rec.first("B after the resume", asked - 0.05, lambda t: t is not None)
        print("resume heard after %.3f s" % (back - asked))
        if back - asked > HEARD_LIMIT:
            fail("the resume was heard %.3f s after it was asked for" % (back - asked))
        heard_c = rec.first("C after B", back, lambda t: t == "C", seconds=6.0)
        tone_at_back = [w[1] for w in rec.since(back)][0]
        b_heard = (silent - heard_b) + (heard_c - back)
        print("B heard for %.3f s in all (4 s in the file)" % b_heard)
        if tone_at_back != "B" or abs(b_heard - 4.0) > 0.08:
            fail("the resume did not go on where the pause stopped (%s, B heard %.3f s)"
                 % (tone_at_back, b_heard))

        # Seek from C to D: D sounds at once, and C no more.
        rec.until(heard_c + 0.5)
        asked = time.monotonic()
        run("dbus-send", "--session", "--type=method_call", "--dest=" + MPRIS, "/org/mpris/MediaPlayer2",
            "org.mpris.MediaPlayer2.Player.Seek", "int64:5000000")
        heard_d = rec.first("D after the seek", asked - 0.05, lambda t: t == "D")
        print("seek heard after %.3f s" % (heard_d - asked))
        if heard_d - asked > SEEK_LIMIT:
            fail("the seek was heard %.3f s after it was asked for" % (heard_d - asked))
        rec.until(heard_d + 0.5)
        stray = [w for w in rec.since(heard_d) if w[0] <= heard_d + 0.5 and w[1] != "D"]
        if stray:
            fail("%s heard %.3f s after the seek's D" % (stray[0][1], stray[0][0] - heard_d))

        # The volume (MPRIS Volume) at a quarter: D a quarter as loud, at once.
        full = sorted(w[2] for w in rec.since(heard_d) if w[0] <= heard_d + 0.5)[-3]
        asked = time.monotonic()
        run("dbus-send", "--session", "--type=method_call", "--dest=" + MPRIS, "/org/mpris/MediaPlayer2",
            "org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player", "string:Volume",
            "variant:double:0.25")
        quiet = rec.first("D quieter", asked - 0.05, lambda t: True, level_below=full * 0.4)
        print("volume heard after %.3f s" % (quiet - asked))
        if quiet - asked > HEARD_LIMIT:
            fail("the volume was heard %.3f s after it was set" % (quiet - asked))
        rec.until(quiet + 0.3)
        after = [w[2] for w in rec.since(quiet + 0.05) if w[0] <= quiet + 0.3]
        if not after or max(after) > full * 0.4 or min(after) < full * 0.1:
            fail("D not at a quarter after the volume change: %.3f..%.3f of %.3f"
                 % (min(after or [0]), max(after or [0]), full))
    finally:
        rec.stop()


def case_tail(player):
    tones = {"A": 660.0, "B": 990.0}
    path = mp3_of_tones(os.path.join(player.media, "tail.mp3"), "Tail", [(tones["A"], 2), (tones["B"], 0.5)])
    rec = Recorder(tones)
    try:
        player.start(path)
        wait_for("MPRIS", lambda: playback_status() == "Playing")
        last_playing = None
        deadline = time.monotonic() + 10
        while True:
            now = time.monotonic()
            status = playback_status()
            if status == "Stopped":
                break
            last_playing = now
            if now > deadline:
                fail("the player did not stop at the end of the track")
        rec.until(time.monotonic() + 0.3)
        b = [w for w in rec.windows if w[1] == "B"]
        if not b:
            fail("the last half second was not heard")
        # Its length in recorded samples (the windows' times carry the recording's jitter); a
        # window where A gives way to B, or B to silence, may count as neither.
        b_heard = len(b) * Recorder.WINDOW / RATE
        b_end = b[-1][0] + Recorder.WINDOW / RATE
        print("B heard for %.3f s; stopped reported at most %.3f s before its end"
              % (b_heard, b_end - last_playing))
        if b_heard < 0.44:
            fail("the last half second was cut: %.3f s heard" % b_heard)
        if b_end - last_playing > 0.1:
            fail("stopped reported %.3f s before the last sound was heard" % (b_end - last_playing))
        after = [w for w in rec.since(b_end) if w[1] is not None]
        if after:
            fail("sound after the end: %s" % after[0][1])
    finally:
        rec.stop()


def wave_of_tone(path, freq, seconds):
    run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path, "synth", str(seconds), "sine",
        str(freq), "vol", "0.5")
    return path


def mp3_of_tone(path, freq, seconds, title=None):
    wav = path + ".wav"
    wave_of_tone(wav, freq, seconds)
    run("lame", "--quiet", "-b", "64", *(["--tt", title] if title else []), wav, path)
    os.remove(wav)
    return path


def case_engines(player):
    # Long tracks where a selection is checked, short ones where an end is: d.wav ends into
    # e.mp3, e.mp3 into f.wav, and f.wav, the last, wraps with ALL REPEAT to a.mp3.
    layout = [("a.mp3", 30), ("b.wav", 30), ("c.mp3", 30), ("d.wav", 2.5), ("e.mp3", 2.5),
              ("f.wav", 2.5)]
    for i, (name, seconds) in enumerate(layout):
        path = os.path.join(player.media, name)
        if name.endswith(".mp3"):
            mp3_of_tone(path, 440 + 110 * i, seconds, "Tone " + name[0].upper())
        else:
            wave_of_tone(path, 440 + 110 * i, seconds)
    with open(player.ini, "w") as f:
        f.write("[AppSetting]\nShowTitle=False\n")  # the file list is shown
    player.start(player.media, server=False)
    expect_playing("a.mp3", "the folder opened")
    window = wait_for("the main window", lambda: run("xdotool", "search", "--onlyvisible", "--pid",
                                                     str(player.process.pid), "--name", "^Vspl",
                                                     check=False).split())[0]

    mpris("Next")
    expect_playing("b.wav", "NEXT from an MP3 file")
    mpris("Next")
    expect_playing("c.mp3", "NEXT from a WAVE file")
    mpris("Previous")
    expect_playing("b.wav", "BACK from an MP3 file")
    mpris("Previous")
    expect_playing("a.mp3", "BACK from a WAVE file")
    mpris("Next")
    expect_playing("b.wav", "NEXT again")
    # The file list: its first row clicked (x 12 px, y 188 px in the window), then the entry below
    # selected with the arrow key.
    run("xdotool", "mousemove", "--window", window, "60", "197", "click", "1")
    expect_playing("a.mp3", "a click on an MP3 file while a WAVE file plays")
    run("xdotool", "key", "--window", window, "Down")
    expect_playing("b.wav", "a key to a WAVE file while an MP3 file plays")
    run("xdotool", "key", "--window", window, "Down")
    expect_playing("c.mp3", "a key to an MP3 file while a WAVE file plays")

    run("playerctl", "-p", "vspl", "loop", "Playlist")
    mpris("Next")
    expect_playing("d.wav", "NEXT to the short tracks", hold=0.3)
    expect_playing("e.mp3", "the end of a WAVE file", hold=0.3)
    expect_playing("f.wav", "the end of an MP3 file", hold=0.3)
    expect_playing("a.mp3", "the end of the list with ALL REPEAT")


def case_big_folder(player):
    # 32,768 WAVE entries (links to one short file), then two short MP3 files without a title,
    # entries 32,768 and 32,769: their titles are their names.
    wave = wave_of_tone(os.path.join(os.environ["VSPL_SESSION_DIR"], "short.wav"), 440, 0.2)
    for i in range(32768):
        os.link(wave, os.path.join(player.media, "w%05d.wav" % i))
    mp3_of_tone(os.path.join(player.media, "y.mp3"), 660, 2.5)
    mp3_of_tone(os.path.join(player.media, "z.mp3"), 880, 2.5)
    player.start(os.path.join(player.media, "y.mp3"), server=False)
    for name in ("y.mp3", "z.mp3"):
        wait_for("%s playing" % name, lambda: current_file() == name and playback_status() == "Playing",
                 seconds=30.0)
        title = metadata("xesam:title")
        print("entry %s: title %r" % (name, title))
        if title != name:
            fail("the title of %s is %r" % (name, title))
    # The last entry ends without repeat: the first is loaded and the player stops.
    wait_for("the stop at the end of the list",
             lambda: playback_status() == "Stopped" and current_file() == "w00000.wav", seconds=10.0)
    print("stopped at the end of the list with %s loaded" % current_file())


def case_names(player):
    os.environ["XDG_CACHE_HOME"] = os.path.join(os.environ["VSPL_SESSION_DIR"], "cache")
    media = os.fsencode(player.media)
    folder = media + b"/Chanson fran\xe7aise"  # a folder named in Latin-1
    os.mkdir(folder)
    names = {}
    for name, freq in ((b"Caf\xe9.mp3", TONE_A), (b"\xc9t\xe9.mp3", TONE_B)):
        names[name] = folder + b"/" + name
        os.rename(player.tone(name.hex(), "", freq), names[name])  # no title: the name is shown
    cafe, ete = names[b"Caf\xe9.mp3"], names[b"\xc9t\xe9.mp3"]

    def playing(path, title, tone):
        url = "file://" + urllib.parse.quote(path, safe="/")
        wait_for(url, lambda: playback_status() == "Playing" and metadata_map().get("xesam:url") == url, 10)
        meta = metadata_map()
        if meta.get("xesam:title") != title:
            fail("the title reads %r, not %r" % (meta.get("xesam:title"), title))
        expect_tone(tone, title)

    # The file from the command line: it plays, MPRIS names its bytes, the title is read through
    # Windows-1252 (the legacy page of an English or C locale).
    player.start(cafe)
    playing(cafe, "Caf\u00e9.mp3", TONE_A)
    # A second start hands the other one over.
    second = subprocess.run([os.path.join(player.folder, "vspl"), ete], capture_output=True, timeout=20)
    if second.returncode != 0:
        fail("the second start: %d %s" % (second.returncode, second.stderr))
    playing(ete, "\u00c9t\u00e9.mp3", TONE_B)
    # OpenUri with the bytes percent-encoded.
    send("reply", "OpenUri", "string:file://" + urllib.parse.quote(cafe, safe="/"))
    playing(cafe, "Caf\u00e9.mp3", TONE_A)
    # Closed and started bare: the saved folder and file are the same bytes.
    send("reply", "Quit", interface="org.mpris.MediaPlayer2")
    player.ended(10)
    with open(player.ini, "rb") as f:
        ini = f.read()
    if b"FPath=" + folder + b"/\n" not in ini or b"PlayFile=Caf\xe9.mp3\n" not in ini:
        fail("the settings do not hold the names' bytes: %r" % ini)
    player.start(folder)  # the folder: its first file plays
    playing(cafe, "Caf\u00e9.mp3", TONE_A)
    # A name that is not a file of the folder is refused as before.
    missing = subprocess.run([os.path.join(player.folder, "vspl"), folder + b"/Caf\xe8.mp3"],
                             capture_output=True, timeout=20)
    if missing.returncode != 2 or b"no such file or folder" not in missing.stderr:
        fail("a missing name: %d %r" % (missing.returncode, missing.stderr))


def case_calls(player):
    a = player.tone("a", "Call A", TONE_A)
    player.tone("b", "Call B", TONE_B)
    c = player.tone("c", "Call C", 880.0)

    def title():
        return metadata_map().get("xesam:title")

    def near(seconds):
        return lambda: abs((position_seconds() or -100) - seconds) < 1.5

    for how in SENDS:
        player.start(a)
        wait_for("playing A", lambda: playback_status() == "Playing" and title() == "Call A", 10)
        steps = [
            ("Pause", [], lambda: playback_status() == "Paused"),
            ("Play", [], lambda: playback_status() == "Playing"),
            ("PlayPause", [], lambda: playback_status() == "Paused"),
            ("PlayPause", [], lambda: playback_status() == "Playing"),
            ("Seek", ["int64:10000000"], lambda: (position_seconds() or 0) >= 9.5),
            ("SetPosition", ["objpath:" + metadata_map().get("mpris:trackid", "/"), "int64:20000000"], near(20)),
            ("Next", [], lambda: title() == "Call B"),
            ("Previous", [], lambda: title() == "Call A"),
            ("OpenUri", ["string:file://" + urllib.parse.quote(c)], lambda: title() == "Call C"),
            ("Stop", [], lambda: playback_status() == "Stopped"),
            ("Play", [], lambda: playback_status() == "Playing"),
        ]
        for method, args, done in steps:
            if method == "SetPosition":
                args = ["objpath:" + metadata_map()["mpris:trackid"], args[1]]
            send(how, method, *args)
            wait_for("%s sent as %s" % (method, how), done)
        send(how, "Raise", interface="org.mpris.MediaPlayer2")
        wait_for("the player still answering after Raise (%s)" % how, lambda: playback_status() == "Playing")
        send(how, "Quit", interface="org.mpris.MediaPlayer2")
        status = player.ended(10)
        print("%s: every method acted; Quit ended the player (%d)" % (how, status))


def id3v23(frames):
    """An ID3v2.3 tag of the given frames ({id: content})."""
    body = b"".join(fid + struct.pack(">I", len(data)) + b"\x00\x00" + data for fid, data in frames.items())
    size = len(body)
    return b"ID3\x03\x00\x00" + bytes([(size >> 21) & 127, (size >> 14) & 127, (size >> 7) & 127, size & 127]) + body


def case_covers(player):
    cache = os.path.join(os.environ["VSPL_SESSION_DIR"], "cache")
    os.environ["XDG_CACHE_HOME"] = cache
    folder = os.path.join(cache, "vspl")
    # 40 tracks of distinct 1.5 MB covers (the cache keeps 32 files, 32 MB: 21 of these), then
    # one whose cover is past the 4 MB a picture may have.
    tracks = 40
    big = 1536 * 1024
    wav = os.path.join(os.environ["VSPL_SESSION_DIR"], "tone.wav")
    run("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "3", "sine", "440", "vol", "0.5")
    audio = os.path.join(os.environ["VSPL_SESSION_DIR"], "tone.mp3")
    run("lame", "--quiet", "-b", "64", wav, audio)
    with open(audio, "rb") as f:
        frames = f.read()
    for i in range(tracks + 1):
        picture = b"\xff\xd8\xff\xe0" + os.urandom((5 << 20) if i == tracks else big)
        with open(os.path.join(player.media, "t%02d.mp3" % i), "wb") as f:
            f.write(id3v23({b"TIT2": b"\x00Cover %02d" % i, b"APIC": b"\x00image/jpeg\x00\x03\x00" + picture}) + frames)
    # The cache folder left readable by an older version is made private.
    os.makedirs(folder, mode=0o755)
    os.chmod(folder, 0o755)
    player.start(os.path.join(player.media, "t00.mp3"))
    seen = []
    for i in range(tracks):
        want = "Cover %02d" % i
        meta = wait_for(want + " with its cover", lambda: (lambda m: m if m.get("xesam:title") == want and
                                                         m.get("mpris:artUrl") else None)(metadata_map()), 10)
        art = urllib.parse.unquote(urllib.parse.urlparse(meta["mpris:artUrl"]).path)
        if os.path.dirname(art) != folder or not os.path.isfile(art) or os.path.getsize(art) != big + 4:
            fail("track %d: the cover is not in the cache: %s" % (i, art))
        seen.append(art)
        send("reply", "Next")
    wait_for("the last track", lambda: metadata_map().get("xesam:title") == "Cover %02d" % tracks, 10)
    if "mpris:artUrl" in metadata_map():
        fail("a picture past the limit was offered")
    files = sorted(os.listdir(folder))
    total = sum(os.path.getsize(os.path.join(folder, f)) for f in files)
    modes = {oct(stat.S_IMODE(os.stat(os.path.join(folder, f)).st_mode)) for f in files}
    print("cache after %d tracks: %d files, %.1f MB, folder %s, files %s"
          % (tracks + 1, len(files), total / 1e6, oct(stat.S_IMODE(os.stat(folder).st_mode)), modes))
    if len(files) > 32 or total > 32 << 20:
        fail("the cache is not bounded")
    if stat.S_IMODE(os.stat(folder).st_mode) != 0o700 or modes != {"0o600"}:
        fail("the cache is not private")
    # The most recent pictures stay, the oldest went.
    kept = {os.path.join(folder, f) for f in files}
    if not set(seen[-len(files):]) <= kept or seen[0] in kept:
        fail("the cache kept old pictures over new ones")


def case_linked_ini(player):
    dotfiles = os.path.join(os.environ["VSPL_SESSION_DIR"], "dotfiles")
    os.makedirs(dotfiles)
    target = os.path.join(dotfiles, "vspl.ini")
    with open(target, "w") as f:
        f.write("; kept in a repository\n[AppSetting]\nOneRepeat=False\n")
    os.symlink(os.path.relpath(target, player.folder), player.ini)
    a = player.tone("a", "Linked", TONE_A)
    player.start(a)
    wait_for("MPRIS", lambda: playback_status() == "Playing")
    run("dbus-send", "--session", "--print-reply", "--dest=" + MPRIS, "/org/mpris/MediaPlayer2",
        "org.freedesktop.DBus.Properties.Set", "string:org.mpris.MediaPlayer2.Player", "string:LoopStatus",
        "variant:string:Track")
    send("reply", "Quit", interface="org.mpris.MediaPlayer2")
    player.ended(10)
    if not os.path.islink(player.ini) or os.readlink(player.ini) != os.path.relpath(target, player.folder):
        fail("the link was replaced")
    with open(target) as f:
        text = f.read()
    if "; kept in a repository" not in text or "OneRepeat=True" not in text:
        fail("the linked file was not written: %r" % text)
    leftovers = [n for n in os.listdir(dotfiles) if n != "vspl.ini"] + \
                [n for n in os.listdir(player.folder) if ".profile-" in n]
    if leftovers:
        fail("temporary files left: %s" % leftovers)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    runtime, case = sys.argv[1], sys.argv[2]
    # Stopped from outside (a time-out): the player goes too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    player = Player(runtime)
    try:
        globals()["case_" + case](player)
    finally:
        player.stop()
    print("passed: " + case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
