#!/usr/bin/env python3
"""The main window of each player as a screen reader meets it, side by side: run inside
tests/support/with-session.sh --pulse --wm --a11y.

    a11y.py BIN_DIR [BIN_DIR_BEFORE] [--tree]

BIN_DIR holds a built vspl (and its engines); BIN_DIR_BEFORE another build of it (an earlier
commit) to compare with. Audacious (GTK interface) is added when it is installed. Each player
is started on the same 30 s MP3 in a fresh home, its main window read through the
accessibility bus with python3-pyatspi once it is shown, and summed up: the objects a screen
reader meets (showing), how many act (an AT-SPI action) and how many of those have no name,
the push buttons, check boxes and toggle buttons, sliders with a value, what takes the
keyboard focus, and the window's own role and name. --tree prints every object as well.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != os.path.realpath("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "session"))
import a11y_test as t  # noqa: E402


def summary(top):
    table = t.rows(top)
    acting = [r for r in table if r[4]]
    return table, {
        "window": "%s %r" % (top.getRoleName(), top.name),
        "objects": len(table),
        "acting": len(acting),
        "acting, no name": sum(1 for r in acting if not (r[2] or "").strip()),
        "push buttons": sum(1 for r in table if r[1] == "push button"),
        "check/toggle": sum(1 for r in table if r[1] in ("check box", "toggle button", "radio button")),
        "sliders with value": sum(1 for r in table if r[1] in ("slider", "scroll bar") and r[5] is not None),
        "focusable": sum(1 for r in table if "focusable" in r[3]),
        "labels": sum(1 for r in table if r[1] == "label"),
        "fillers": sum(1 for r in table if r[1] in ("filler", "panel")),
    }


def wait_window(app_name, ready, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        app = t.application(app_name)
        if app is not None:
            for i in range(app.childCount):
                w = app.getChildAtIndex(i)
                if w is not None and t.has(w, pyatspi.STATE_SHOWING) and ready(w):
                    return w
        time.sleep(0.2)
    return None


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    show_tree = "--tree" in sys.argv
    if not args:
        print(__doc__, file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="a11y-", dir=os.environ.get("VSPL_SESSION_DIR"))
    mp3 = os.path.join(work, "tone.mp3")
    wav = os.path.join(work, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav, "synth", "30", "sine", "660",
                    "vol", "0.5"], check=True)
    subprocess.run(["lame", "--quiet", "-b", "64", "--tt", "Tone A", wav, mp3], check=True)
    os.remove(wav)
    players = []
    for n, bin_dir in enumerate(args):
        folder = os.path.join(work, "vspl%d" % n)
        os.makedirs(folder)
        for name in os.listdir(bin_dir):
            if name == "vspl" or name.endswith(".so") or name == "help.txt":
                shutil.copy2(os.path.join(bin_dir, name), folder)
        with open(os.path.join(folder, "vspl.ini"), "w") as f:
            f.write("[AppSetting]\nFPath=%s/\nListIndex=0\n" % work)
        label = "vspl" if n == 0 else "vspl (before)"
        # Ready once the saved entry is loaded: the title shows the track's.
        players.append((label, [os.path.join(folder, "vspl")], "vspl",
                        lambda w: any((c.name or "").strip() == "Tone A" for c, _ in t.walk(w))))
    if shutil.which("audacious"):
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "config", "audacious"))
        with open(os.path.join(home, "config", "audacious", "config"), "w") as f:
            f.write("[audacious]\nshow_interface=TRUE\n\n[audgui]\n\n[gtkui]\n")
        players.append(("Audacious", ["audacious", mp3], "audacious", lambda w: w.childCount > 0))
    results = []
    for label, command, app_name, ready in players:
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        env.pop("SDL_AUDIODRIVER", None)
        if label == "Audacious":
            env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_CACHE_HOME=os.path.join(home, "cache"))
        p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            w = wait_window(app_name, ready)
            if w is None:
                print("%s: no window on the accessibility bus" % label)
                continue
            table, figures = summary(w)
            if show_tree:
                t.print_rows(label, table)
            results.append((label, figures))
        finally:
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        deadline = time.monotonic() + 10
        while t.application(app_name) is not None and time.monotonic() < deadline:
            time.sleep(0.1)
    keys = list(results[0][1].keys()) if results else []
    print("| %-22s | %s |" % ("main window", " | ".join("%-28s" % r[0] for r in results)))
    print("|%s|%s|" % ("-" * 24, "|".join("-" * 30 for _ in results)))
    for k in keys:
        print("| %-22s | %s |" % (k, " | ".join("%-28s" % r[1][k] for r in results)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
